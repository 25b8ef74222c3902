/*
 * Encodes and decodes the extension reply. appendInteger writes integers most significant byte
 * first. Reader consumes a view from front to back, and a read with too few bytes left fails
 * without consuming any. Decoding checks the magic, reads each item in turn and rejects trailing
 * bytes.
 */
#include "platform/ExtensionWire.h"

#include <cstdint>

namespace platform {
namespace {

constexpr std::string_view kReplyMagic = "QMXR";

template <typename Integer> void appendInteger(std::string& out, Integer value)
{
    // Shifts run from the top byte down: a u32 of 0x01020304 appends 01 02 03 04.
    for (int shift = 8 * (static_cast<int>(sizeof(Integer)) - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xff));
    }
}

class Reader {
public:
    explicit Reader(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    template <typename Integer> std::optional<Integer> integer()
    {
        if (m_bytes.size() < sizeof(Integer)) {
            return std::nullopt;
        }
        Integer value = 0;
        for (std::size_t i = 0; i < sizeof(Integer); ++i) {
            // Each byte shifts the value left by eight; going through unsigned char keeps bytes
            // above 0x7f from sign-extending.
            value = static_cast<Integer>((value << 8) | static_cast<unsigned char>(m_bytes[i]));
        }
        m_bytes.remove_prefix(sizeof(Integer));
        return value;
    }

    std::optional<std::string_view> bytes(std::uint64_t count)
    {
        if (m_bytes.size() < count) {
            return std::nullopt;
        }
        // count was already checked against the remaining size, so the narrowing cast cannot
        // truncate it.
        const auto taken = m_bytes.substr(0, static_cast<std::size_t>(count));
        m_bytes.remove_prefix(static_cast<std::size_t>(count));
        return taken;
    }

    bool atEnd() const { return m_bytes.empty(); }

private:
    std::string_view m_bytes;
};

std::optional<ExtensionItem> readItem(Reader& reader)
{
    const auto attachmentCount = reader.integer<std::uint32_t>();
    if (!attachmentCount) {
        return std::nullopt;
    }
    ExtensionItem item;
    for (std::uint32_t i = 0; i < *attachmentCount; ++i) {
        const auto size = reader.integer<std::uint64_t>();
        // A missing size leaves data empty, so a truncated size field and truncated bytes both
        // fail the item.
        const auto data = size ? reader.bytes(*size) : std::nullopt;
        if (!data) {
            return std::nullopt;
        }
        item.attachments.emplace_back(std::string(*data));
    }
    return item;
}

} // namespace

std::string encodeExtensionReply(const std::vector<ExtensionItem>& items)
{
    std::string out(kReplyMagic);
    appendInteger(out, static_cast<std::uint32_t>(items.size()));
    for (const auto& item : items) {
        appendInteger(out, static_cast<std::uint32_t>(item.attachments.size()));
        for (const auto& attachment : item.attachments) {
            appendInteger(out, static_cast<std::uint64_t>(attachment.data().size()));
            out.append(attachment.data());
        }
    }
    return out;
}

std::optional<std::vector<ExtensionItem>> decodeExtensionReply(std::string_view bytes)
{
    Reader reader(bytes);
    const auto magic = reader.bytes(kReplyMagic.size());
    // A wrong or short magic leaves itemCount empty and fails the whole decode.
    const auto itemCount = magic == kReplyMagic ? reader.integer<std::uint32_t>() : std::nullopt;
    if (!itemCount) {
        return std::nullopt;
    }
    std::vector<ExtensionItem> items;
    for (std::uint32_t i = 0; i < *itemCount; ++i) {
        auto item = readItem(reader);
        if (!item) {
            return std::nullopt;
        }
        items.push_back(std::move(*item));
    }
    // Bytes left after the last item make the reply invalid.
    if (!reader.atEnd()) {
        return std::nullopt;
    }
    return items;
}

} // namespace platform
