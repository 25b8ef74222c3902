/*
 * Counts the elements of a top-level JSON array by streaming the text through a SAX handler, so no
 * document is built. Each value or container that starts while the depth is 1 adds one. Opening a
 * container raises the depth and closing it lowers the depth. Only an array root yields a count,
 * and a parse error stops the parse.
 */
#include "browser-host/RuleCounter.h"

#include <nlohmann/json.hpp>

namespace qm {
namespace {

using Json = nlohmann::json;

// Counts the values that start at depth 1; records whether the root is an array.
class TopLevelCounter : public nlohmann::json_sax<Json> {
public:
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override
    {
        if (m_depth == 0) {
            m_rootIsArray = true;
        }
        return open();
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        // Returning false aborts the parse, so sax_parse returns false and the caller gives none.
        return false;
    }

    std::optional<std::size_t> count() const
    {
        // An object or scalar root, such as "{}" or "5", never sets the flag and gives none.
        return m_rootIsArray ? std::optional(m_count) : std::nullopt;
    }

private:
    bool value()
    {
        if (m_depth == 1) {
            ++m_count;
        }
        return true;
    }
    // A container is first counted as a value of its parent, then its own depth begins. For "[1,
    // {"a": [2]}, 3]": 1 counts, { counts, [2] sits at depth 2 and 2 at depth 3, and 3 counts, for
    // a total of 3.
    bool open()
    {
        value();
        ++m_depth;
        return true;
    }
    bool close()
    {
        --m_depth;
        return true;
    }

    std::size_t m_depth = 0;
    std::size_t m_count = 0;
    bool m_rootIsArray = false;
};

} // namespace

std::optional<std::size_t> countTopLevelElements(std::string_view json)
{
    TopLevelCounter counter;
    // Strict mode makes trailing text after the value an error, and comments are not accepted.
    if (!Json::sax_parse(json, &counter, nlohmann::json::input_format_t::json, true, false)) {
        return std::nullopt;
    }
    return counter.count();
}

} // namespace qm
