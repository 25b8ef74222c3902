/*
 * Writes compact JSON into a caller's string, matching nlohmann::json's compact dump with
 * replacement byte for byte. appendJsonString escapes each text. JsonText places commas using one
 * m_first flag plus m_afterKey, so calls must come in document order: a begin, then values or key
 * and value pairs, then the matching end.
 */
#include "model/JsonText.h"

#include "platform/Utf8.h"

#include <array>
#include <nlohmann/json.hpp>

namespace qm {
namespace {

// The escape of each byte below 0x20, as nlohmann::json writes them.
void appendControl(std::string& out, unsigned char byte)
{
    switch (byte) {
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        break;
    }
    constexpr std::array<char, 16> kHexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    out += "\\u00";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// Whether the text goes out between quotes as it is: printable ASCII
// without quote or backslash.
bool isPlainJsonText(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') {
            return false;
        }
    }
    return true;
}

} // namespace

void appendJsonString(std::string& out, std::string_view text)
{
    // Text with no control, quote, backslash or non-ASCII byte needs no escapes and no UTF-8
    // check.
    if (isPlainJsonText(text)) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    if (!platform::isValidUtf8(text)) {
        // Rare: the library's own replacement of bad sequences, exactly.
        out += nlohmann::json(std::string(text))
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    out += '"';
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up have already passed the UTF-8 check and go out as they are. Only
        // quote, backslash and bytes below 0x20 are escaped.
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        out.append(text, plainStart, i - plainStart);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else {
            appendControl(out, byte);
        }
        plainStart = i + 1;
    }
    out.append(text, plainStart);
    out += '"';
}

void JsonText::separate()
{
    // The value right after a key takes no comma and leaves m_first alone, which key() has already
    // cleared.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first) {
        m_out += ',';
    }
    m_first = false;
}

void JsonText::beginObject()
{
    separate();
    m_out += '{';
    m_first = true;
}

void JsonText::endObject()
{
    m_out += '}';
    // Leaves m_first false so the container's next sibling gets a comma. One flag is enough
    // because a closed container was itself a member of its parent.
    m_first = false;
}

void JsonText::beginArray()
{
    separate();
    m_out += '[';
    m_first = true;
}

void JsonText::endArray()
{
    m_out += ']';
    m_first = false;
}

void JsonText::key(std::string_view name)
{
    separate();
    appendJsonString(m_out, name);
    m_out += ':';
    m_afterKey = true;
}

void JsonText::string(std::string_view text)
{
    separate();
    appendJsonString(m_out, text);
}

void JsonText::boolean(bool value)
{
    separate();
    m_out += value ? "true" : "false";
}

} // namespace qm
