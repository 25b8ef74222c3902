#include "compiler/RuleListWriter.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/System.h"
#include "storage/EmptyRuleList.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWFileHandler.h"
#include "storage/SWProfileDatabase.h"

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <unordered_set>

namespace qm {
namespace {

using nlohmann::json;

// The lists are read in this order, then walked in the second: blocking
// first, then hiding, the allow rules after what they allow, and the
// upgrades to HTTPS last.
constexpr std::array kReadOrder{
    BlockerAction::blockWebsites, BlockerAction::blockContent,   BlockerAction::stripCookies,
    BlockerAction::hideContent,   BlockerAction::secureWebsites, BlockerAction::secureContent,
    BlockerAction::allowWebsites, BlockerAction::allowContent,
};
constexpr std::array kWalkOrder{
    BlockerAction::blockWebsites,  BlockerAction::blockContent,  BlockerAction::stripCookies,
    BlockerAction::hideContent,    BlockerAction::allowWebsites, BlockerAction::allowContent,
    BlockerAction::secureWebsites, BlockerAction::secureContent,
};

constexpr std::size_t kRulesLimit = 150'000;
constexpr std::size_t kRulesLimitBefore11_5 = 50'000;

// The one rule of the empty list.
json placeholderRule()
{
    return json::parse(kEmptyRuleList).at(0);
}

// A rule list as compact UTF-8 JSON, written one rule at a time so that only
// the text is kept; text that is not valid UTF-8 gets U+FFFD in its place.
class RuleListText {
public:
    void append(const SWProfileRule& rule)
    {
        m_text += m_count++ == 0 ? '[' : ',';
        rule.appendSafariData2(m_text);
    }

    // Closes the list, which gets the placeholder when it has no rule.
    void finish()
    {
        if (m_count == 0) {
            m_text += '[';
            m_text += placeholderRule().dump();
        }
        m_text += ']';
    }

    // The rules appended; the placeholder does not count.
    std::size_t count() const { return m_count; }
    std::string takeText() { return std::move(m_text); }

private:
    std::string m_text;
    std::size_t m_count = 0;
};

// The first rule of each identity key, in walk order, at most `limit` of
// them; a rule past the limit still takes its key. Each action's rules are
// written as soon as the walk reaches them, so only the ones read ahead of
// their turn are kept. Nothing when the store cannot be read.
std::optional<RuleListText> walkRuleList(SWProfileDatabase& profileDatabase, std::size_t limit)
{
    RuleListText list;
    std::unordered_set<std::string> keys;
    const auto walk = [&](const std::vector<SWProfileRule>& rules) {
        keys.reserve(keys.size() + rules.size());
        for (const auto& rule : rules) {
            if (keys.insert(rule.computeHash()).second && list.count() < limit) {
                list.append(rule);
            }
        }
    };

    std::map<BlockerAction, std::vector<SWProfileRule>> readAhead;
    auto next = kWalkOrder.begin();
    for (const auto action : kReadOrder) {
        auto rules = profileDatabase.readProfileRulesByAction(action);
        if (!rules) {
            return std::nullopt;
        }
        readAhead.emplace(action, std::move(*rules));
        while (next != kWalkOrder.end()) {
            const auto due = readAhead.find(*next);
            if (due == readAhead.end()) {
                break;
            }
            walk(due->second);
            readAhead.erase(due);
            ++next;
        }
    }
    list.finish();
    return list;
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

platform::Error ruleListError(RuleListError error)
{
    const auto message = error == RuleListError::notMade ? "The rule list could not be made."
                                                         : "The rule list could not be saved.";
    return {std::string(kRuleListErrorDomain), static_cast<long>(error), message};
}

std::size_t RuleListWriter::blockerRulesLimit()
{
    return platform::isOperatingSystemAtLeastVersion(platform::kMacOS11_5) ? kRulesLimit
                                                                           : kRulesLimitBefore11_5;
}

std::optional<RuleListWriter::RuleList>
RuleListWriter::makeRuleList(SWProfileDatabase& profileDatabase, std::size_t limit)
{
    auto list = walkRuleList(profileDatabase, limit);
    if (!list) {
        return std::nullopt;
    }
    return RuleList{list->takeText(), list->count()};
}

RuleListWriter::RuleList RuleListWriter::emptyRuleList()
{
    RuleListText list;
    list.finish();
    return {list.takeText(), 0};
}

std::optional<platform::Error>
RuleListWriter::writeBlockerRules(const std::string& blockerProfileID,
                                  SWProfileDatabase& profileDatabase, std::size_t limit)
{
    const auto& log = platform::generalLog();
    log.debug("Writing " + blockerProfileID + " rules to file ...");
    SWFileHandler fileHandler(kProfilesFolderName, platform::Bundle::kGroupIdentifier);

    std::optional<RuleList> list;
    try {
        list = makeRuleList(profileDatabase, limit);
    } catch (const std::exception&) {
        log.debug("Eror writing rules ...");
        return ruleListError(RuleListError::notMade);
    }
    if (!list) {
        log.error("The rules of " + blockerProfileID +
                  " could not be read; their rule list is kept as it was");
        return ruleListError(RuleListError::notMade);
    }
    log.debug("Total unique Rules: " + std::to_string(list->count));
    if (blockerProfileID.empty()) {
        log.fault("Fault: empty blockerProfileID ....");
    }
    if (!fileHandler.writeToFile(profileRuleListFileName(blockerProfileID),
                                 bytesOf(list->text))) {
        log.error("Cannot write the rules of " + blockerProfileID);
        return ruleListError(RuleListError::notWritten);
    }
    return std::nullopt;
}

} // namespace qm
