#include "model/RuleListJson.h"

#include "model/SafariRuleText.h"

#include <nlohmann/json.hpp>

namespace qm {
namespace {

using nlohmann::json;

// The events of a JSON text, answering false (which ends the reading) as soon
// as the text cannot be a rule list. The first element's keys are noted.
class RuleListProbe {
public:
    explicit RuleListProbe(std::size_t maxDepth)
        : m_maxDepth(maxDepth)
    {
    }

    bool qualified() const { return m_stage == Stage::afterFirstElement; }

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(json::number_integer_t) { return scalar(); }
    bool number_unsigned(json::number_unsigned_t) { return scalar(); }
    bool number_float(json::number_float_t, const json::string_t&) { return scalar(); }
    bool string(json::string_t&) { return scalar(); }
    bool binary(json::binary_t&) { return scalar(); }

    bool start_object(std::size_t)
    {
        if (m_depth == 0) {
            return false;
        }
        if (m_stage == Stage::beforeFirstElement) {
            m_stage = Stage::inFirstElement;
        }
        return enter();
    }

    bool key(json::string_t& name)
    {
        if (m_stage == Stage::inFirstElement && m_depth == kFirstElementKeyDepth) {
            m_hasAction = m_hasAction || name == safari_key::kAction;
            m_hasTrigger = m_hasTrigger || name == safari_key::kTrigger;
        }
        return true;
    }

    bool end_object()
    {
        --m_depth;
        if (m_stage == Stage::inFirstElement && m_depth == 1) {
            m_stage = Stage::afterFirstElement;
            return m_hasAction && m_hasTrigger;
        }
        return true;
    }

    bool start_array(std::size_t)
    {
        if (m_depth > 0 && m_stage == Stage::beforeFirstElement) {
            return false;
        }
        return enter();
    }

    bool end_array()
    {
        --m_depth;
        return m_stage != Stage::beforeFirstElement;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        return false;
    }

private:
    enum class Stage { beforeFirstElement, inFirstElement, afterFirstElement };
    // The keys of the first element: inside the list and that object.
    static constexpr std::size_t kFirstElementKeyDepth = 2;

    // A value outside an object or array can only be an element after the first.
    bool scalar() const { return m_depth > 0 && m_stage != Stage::beforeFirstElement; }

    bool enter() { return ++m_depth <= m_maxDepth; }

    std::size_t m_maxDepth;
    std::size_t m_depth = 0;
    Stage m_stage = Stage::beforeFirstElement;
    bool m_hasAction = false;
    bool m_hasTrigger = false;
};

} // namespace

bool isContentBlockerRuleList(std::string_view text, std::size_t maxDepth)
{
    RuleListProbe probe(maxDepth);
    return json::sax_parse(text.begin(), text.end(), &probe) && probe.qualified();
}

std::optional<std::vector<json>> ruleListElements(std::string_view text, std::size_t maxElements,
                                                  std::size_t maxDepth)
{
    constexpr int kElementDepth = 1;
    std::vector<json> elements;
    bool refused = false;
    // Each element is taken out of the tree once read, so the tree never holds
    // more than the element being read. Refusing keeps nothing from then on.
    const auto take = [&](int depth, json::parse_event_t event, json& parsed) {
        using Event = json::parse_event_t;
        const bool opens = event == Event::object_start || event == Event::array_start;
        if (opens &&
            (depth >= static_cast<int>(maxDepth) || (depth == 0 && event == Event::object_start))) {
            refused = true;
        }
        if (refused) {
            return false;
        }
        const bool elementEnds =
            event == Event::value || event == Event::object_end || event == Event::array_end;
        if (depth != kElementDepth || !elementEnds) {
            return true;
        }
        if (elements.size() == maxElements) {
            refused = true;
            return false;
        }
        elements.push_back(std::move(parsed));
        return false;
    };
    const auto list = json::parse(text.begin(), text.end(), take, false);
    if (refused || !list.is_array()) {
        return std::nullopt;
    }
    return elements;
}

} // namespace qm
