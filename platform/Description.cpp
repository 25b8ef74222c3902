/*
 * Builds the %@ text of a property-list value recursively: describe dispatches on the value's kind
 * and passes a nesting level down, which sets the indentation and whether scalars are quoted.
 * Dictionaries are printed in sorted key order, and characters outside printable ASCII are escaped
 * per UTF-16 unit. formatDouble stands apart, giving fixed six-decimal text.
 */
#include "platform/Description.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

namespace platform {
namespace {

constexpr std::size_t kIndentWidth = 4;

std::string indent(std::size_t level)
{
    return std::string(level * kIndentWidth, ' ');
}

bool standsBare(std::string_view text)
{
    // An empty string is never bare, so inside a collection it prints as "".
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

void appendUnitEscape(std::string& out, std::uint32_t unit)
{
    std::array<char, 8> escape{};
    // Backslash, U, four hex digits and the terminator take seven of the eight bytes.
    std::snprintf(escape.data(), escape.size(), "\\U%04x", unit);
    out += escape.data();
}

void appendEscaped(std::string& out, char32_t c, std::string_view bytes)
{
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    if (c >= 0x20 && c < 0x7F) {
        out += bytes;
    } else if (utf16Units(c) == 1) {
        appendUnitEscape(out, c);
    } else {
        // A code point beyond one UTF-16 unit is split into a surrogate pair: U+1F600 has offset
        // 0xF600, giving 0xD83D and 0xDE00.
        const std::uint32_t offset = c - 0x10000;
        appendUnitEscape(out, 0xD800 + (offset >> 10));
        appendUnitEscape(out, 0xDC00 + (offset & 0x3FF));
    }
}

std::string quotedIfNeeded(std::string_view text)
{
    if (standsBare(text)) {
        return std::string(text);
    }
    std::string quoted = "\"";
    forEachCodePoint(text,
                     [&](char32_t c, std::string_view bytes) { appendEscaped(quoted, c, bytes); });
    return quoted + "\"";
}

std::string shortestDouble(double value)
{
    std::array<char, 64> text{};
    // Without a format, to_chars writes the shortest text that reads back as the same double, such
    // as 0.1 for 0.1.
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

std::string dataDescription(const PlistData& data)
{
    std::string text = "<";
    for (std::size_t i = 0; i < data.size(); ++i) {
        // A blank goes before byte 4, 8, 12 and so on, never before the first.
        if (i > 0 && i % 4 == 0) {
            text += ' ';
        }
        std::array<char, 4> hex{};
        std::snprintf(hex.data(), hex.size(), "%02x", data[i]);
        text += hex.data();
    }
    return text + ">";
}

std::string describe(const PlistValue& value, std::size_t level);

std::string dictionaryDescription(const PlistDictionary& dictionary, std::size_t level)
{
    // Sorts pointers to the entries, so nothing is copied and the output does not depend on the
    // dictionary's own order.
    std::vector<const PlistDictionary::Entry*> entries;
    for (const auto& entry : dictionary) {
        entries.push_back(&entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto* left, const auto* right) { return left->first < right->first; });
    std::string text = indent(level) + "{\n";
    for (const auto* entry : entries) {
        text += indent(level + 1) + quotedIfNeeded(entry->first) + " = " +
                describe(entry->second, level + 1) + ";\n";
    }
    return text + indent(level) + "}";
}

std::string arrayDescription(const PlistArray& array, std::size_t level)
{
    std::string text = indent(level) + "(";
    for (std::size_t i = 0; i < array.size(); ++i) {
        // Each element starts on a new line, after a comma from the second on; an empty array
        // still gives "(", a newline and ")".
        text += (i == 0 ? "\n" : ",\n") + indent(level + 1) + describe(array[i], level + 1);
    }
    return text + "\n" + indent(level) + ")";
}

// The text of a string or number as "%@" prints it alone; nothing for
// other values.
std::optional<std::string> scalarText(const PlistValue& value)
{
    if (const auto* text = value.get<std::string>()) {
        return *text;
    }
    if (const auto* flag = value.get<bool>()) {
        return *flag ? "1" : "0";
    }
    if (const auto* integer = value.get<std::int64_t>()) {
        return std::to_string(*integer);
    }
    if (const auto* real = value.get<double>()) {
        return shortestDouble(*real);
    }
    return std::nullopt;
}

// A collection below the top level starts with its own indentation, as the
// platform prints it: "key =     {".
std::string describe(const PlistValue& value, std::size_t level)
{
    if (const auto text = scalarText(value)) {
        // Scalars are quoted only inside collections: a top-level "a b" prints as is.
        return level == 0 ? *text : quotedIfNeeded(*text);
    }
    if (const auto* data = value.get<PlistData>()) {
        return dataDescription(*data);
    }
    if (const auto* array = value.get<PlistArray>()) {
        return arrayDescription(*array, level);
    }
    if (const auto* dictionary = value.get<PlistDictionary>()) {
        return dictionaryDescription(*dictionary, level);
    }
    return "(null)";
}

} // namespace

std::string formatDouble(double value)
{
    // Room for the largest double written out in full.
    std::array<char, 512> text{};
    // Fixed format with precision 6 always gives six decimals, such as 0.500000 for 0.5; the
    // largest finite double has 309 integer digits, well inside 512 bytes.
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 6);
    return std::string(text.data(), result.ptr);
}

std::string description(const PlistValue& value)
{
    return describe(value, 0);
}

} // namespace platform
