/*
 * Encodes and decodes the single-instance frame: a 4-byte magic, a version byte, a kind byte, a
 * 4-byte big-endian length and the text. validText is the one rule used in both directions, so a
 * frame the encoder would refuse is refused when read too. The decoder works on a buffer that
 * grows as bytes arrive: it answers incomplete until the header and text are there, and malformed
 * as soon as the bytes rule a frame out.
 */
#include "platform/SingleInstanceMessage.h"

#include "platform/Utf8.h"

namespace platform {
namespace {

// Offsets after the 4-byte magic: version at 4, kind at 5, length at 6 to 9, text from 10
// (kSingleInstanceHeaderSize).
constexpr std::size_t kKindOffset = 5;
constexpr std::size_t kLengthOffset = 6;

bool validText(SingleInstanceMessage::Kind kind, std::string_view text)
{
    if (text.size() > kSingleInstanceMaxTextBytes || text.find('\0') != std::string_view::npos ||
        !isValidUtf8(text)) {
        return false;
    }
    switch (kind) {
    case SingleInstanceMessage::Kind::url:
    case SingleInstanceMessage::Kind::file:
        return !text.empty();
    case SingleInstanceMessage::Kind::reopen:
        return text.empty();
    }
    // Reached for a kind byte outside the enumeration, which a decoded frame can carry.
    return false;
}

std::uint32_t readLength(std::string_view bytes)
{
    std::uint32_t length = 0;
    for (std::size_t index = 0; index < 4; ++index) {
        // Big-endian: the bytes 00 00 01 02 give (1 << 8) | 2 = 258.
        length = (length << 8) | static_cast<std::uint8_t>(bytes[kLengthOffset + index]);
    }
    return length;
}

SingleInstanceFrame malformed()
{
    return {SingleInstanceFrame::Status::malformed, {}};
}

} // namespace

std::optional<std::string> encodeSingleInstanceMessage(const SingleInstanceMessage& message)
{
    if (!validText(message.kind, message.text)) {
        return std::nullopt;
    }
    std::string frame(kSingleInstanceMagic);
    frame.push_back(static_cast<char>(kSingleInstanceVersion));
    frame.push_back(static_cast<char>(message.kind));
    const auto length = static_cast<std::uint32_t>(message.text.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    frame += message.text;
    return frame;
}

SingleInstanceFrame decodeSingleInstanceFrame(std::string_view bytes)
{
    // A prefix that cannot begin a frame is malformed at once, so a peer
    // sending rubbish is not waited for.
    const auto magic = bytes.substr(0, kSingleInstanceMagic.size());
    // Compares only as much of the magic as has arrived: "QM" passes and waits for more, "QX" is
    // malformed at once.
    if (magic != kSingleInstanceMagic.substr(0, magic.size())) {
        return malformed();
    }
    if (bytes.size() > kSingleInstanceMagic.size() &&
        static_cast<std::uint8_t>(bytes[kSingleInstanceMagic.size()]) != kSingleInstanceVersion) {
        return malformed();
    }
    if (bytes.size() < kSingleInstanceHeaderSize) {
        return {};
    }
    const auto kind = static_cast<SingleInstanceMessage::Kind>(bytes[kKindOffset]);
    const std::uint32_t length = readLength(bytes);
    // Checked before the text is waited for, so a length near 4 GiB is rejected rather than read
    // toward.
    if (length > kSingleInstanceMaxTextBytes) {
        return malformed();
    }
    const std::size_t frameSize = kSingleInstanceHeaderSize + length;
    if (bytes.size() < frameSize) {
        return {};
    }
    const auto text = bytes.substr(kSingleInstanceHeaderSize, length);
    // Bytes after the frame make it malformed: a connection carries exactly one frame.
    if (bytes.size() > frameSize || !validText(kind, text)) {
        return malformed();
    }
    return {SingleInstanceFrame::Status::complete, {kind, std::string(text)}};
}

} // namespace platform
