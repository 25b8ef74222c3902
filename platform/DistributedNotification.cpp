/*
 * Encodes and decodes the notification datagram: a magic-and-version header, then three
 * length-prefixed fields that appendField writes and FieldReader reads back in the same order.
 * Decoding is split in two so that a receiver can match name and object before it parses the user
 * info's property list.
 */
#include "platform/DistributedNotification.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace platform {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic{'Q', 'M', 'D', 'N'};
constexpr std::uint8_t kVersion = 1;

bool isValidText(std::string_view text)
{
    return text.find('\0') == std::string_view::npos && isValidUtf8(text);
}

bool isValidName(std::string_view name)
{
    return !name.empty() && isValidText(name);
}

void appendField(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes)
{
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // Least-significant byte first: a 300-byte field starts 2c 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(size >> shift));
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    // Views the string's bytes without copying; valid only while the string lives.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads length-prefixed fields from the front of a datagram.
class FieldReader {
public:
    explicit FieldReader(std::span<const std::uint8_t> bytes)
        : m_rest(bytes)
    {
    }

    std::optional<std::span<const std::uint8_t>> next()
    {
        // A length prefix cut short gives nothing.
        if (m_rest.size() < 4) {
            return std::nullopt;
        }
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i) {
            size |= static_cast<std::uint32_t>(m_rest[i]) << (8 * i);
        }
        m_rest = m_rest.subspan(4);
        // A length beyond what remains, such as 10 with 6 bytes left, gives nothing.
        if (size > m_rest.size()) {
            return std::nullopt;
        }
        const auto field = m_rest.first(size);
        m_rest = m_rest.subspan(size);
        return field;
    }

    std::optional<std::string> nextText()
    {
        const auto field = next();
        if (!field) {
            return std::nullopt;
        }
        std::string text(field->begin(), field->end());
        // A field with a zero byte or invalid UTF-8 gives nothing.
        return isValidText(text) ? std::optional(std::move(text)) : std::nullopt;
    }

    bool atEnd() const { return m_rest.empty(); }

private:
    std::span<const std::uint8_t> m_rest;
};

} // namespace

std::optional<std::vector<std::uint8_t>>
encodeDistributedNotification(const DistributedNotification& notification)
{
    if (!isValidName(notification.name) || !isValidText(notification.object)) {
        return std::nullopt;
    }
    PlistData userInfo;
    // An empty dictionary becomes a zero-length field rather than a property list; decodeUserInfo
    // reads zero bytes back as the empty dictionary.
    if (!notification.userInfo.empty()) {
        auto binary = PlistValue(notification.userInfo).toBinary();
        if (!binary) {
            return std::nullopt;
        }
        userInfo = std::move(*binary);
    }
    std::vector<std::uint8_t> datagram(kMagic.begin(), kMagic.end());
    datagram.push_back(kVersion);
    appendField(datagram, bytesOf(notification.name));
    appendField(datagram, bytesOf(notification.object));
    appendField(datagram, userInfo);
    // The header and three length prefixes add 17 bytes to the texts and user info, and all of it
    // must fit the limit.
    if (datagram.size() > kMaximumDistributedNotificationSize) {
        return std::nullopt;
    }
    return datagram;
}

std::optional<DistributedNotificationHead>
decodeDistributedNotificationHead(std::span<const std::uint8_t> datagram)
{
    constexpr std::size_t kDatagramHeaderSize = kMagic.size() + 1;
    if (datagram.size() > kMaximumDistributedNotificationSize ||
        datagram.size() < kDatagramHeaderSize ||
        !std::equal(kMagic.begin(), kMagic.end(), datagram.begin()) ||
        datagram[kMagic.size()] != kVersion) {
        return std::nullopt;
    }
    FieldReader reader(datagram.subspan(kDatagramHeaderSize));
    auto name = reader.nextText();
    auto object = reader.nextText();
    const auto userInfoBytes = reader.next();
    // nextText does not check emptiness, so the name is checked again here; atEnd rejects bytes
    // after the user info.
    if (!name || !isValidName(*name) || !object || !userInfoBytes || !reader.atEnd()) {
        return std::nullopt;
    }
    // The user-info span points into the caller's datagram, so the head must not outlive it.
    return DistributedNotificationHead{std::move(*name), std::move(*object), *userInfoBytes};
}

std::optional<PlistDictionary> decodeUserInfo(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) {
        return PlistDictionary();
    }
    auto value = PlistValue::fromBinary(bytes);
    auto* dictionary = value ? value->get<PlistDictionary>() : nullptr;
    // An encoded empty dictionary is rejected, since the encoder never writes one.
    if (!dictionary || dictionary->empty()) {
        return std::nullopt;
    }
    return std::move(*dictionary);
}

std::optional<DistributedNotification>
decodeDistributedNotification(std::span<const std::uint8_t> datagram)
{
    auto head = decodeDistributedNotificationHead(datagram);
    // A failed head skips decoding the user info.
    auto userInfo = head ? decodeUserInfo(head->userInfo) : std::nullopt;
    if (!userInfo) {
        return std::nullopt;
    }
    return DistributedNotification{std::move(head->name), std::move(head->object),
                                   std::move(*userInfo)};
}

} // namespace platform
