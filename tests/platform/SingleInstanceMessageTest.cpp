/*
 * Checks the framing that carries one message to an already running instance.
 * encodeSingleInstanceMessage turns a kind and a text into a fixed header followed by the text, or
 * refuses the message. decodeSingleInstanceFrame reads bytes back as incomplete, complete or
 * malformed. The first test round-trips good messages, the second lists messages the encoder must
 * refuse, and the third feeds hand-built frames to the decoder, so it also meets bytes the encoder
 * never writes.
 */
#include "platform/SingleInstanceMessage.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using platform::decodeSingleInstanceFrame;
using platform::encodeSingleInstanceMessage;
using platform::SingleInstanceFrame;
using platform::SingleInstanceMessage;
using Kind = platform::SingleInstanceMessage::Kind;
using Status = platform::SingleInstanceFrame::Status;

// A frame written by hand: magic, version, kind, 32-bit big-endian length,
// text.
std::string frame(std::string_view magic, std::uint8_t version, std::uint8_t kind,
                  std::uint32_t length, std::string_view text)
{
    // The magic is copied as given, of any length, so a wrong or short magic can be written to
    // test rejection.
    std::string bytes(magic);
    bytes.push_back(static_cast<char>(version));
    bytes.push_back(static_cast<char>(kind));
    // Writes the length most significant byte first, with shifts 24, 16, 8 and 0; a length of 18
    // becomes the bytes 0, 0, 0, 18.
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    return bytes + std::string(text);
}

TEST(SingleInstanceMessageTest, WellFormedMessagesSurviveTheirFrame)
{
    // Each kind at its edge: a non-ASCII file path, a reopen with the empty text it needs, and a
    // URL exactly kSingleInstanceMaxTextBytes long, the largest accepted.
    const SingleInstanceMessage messages[] = {
        {Kind::url, "quillmere://status"},
        {Kind::file, "/home/ülrike/Profile.quillmere"},
        {Kind::reopen, ""},
        {Kind::url, std::string(platform::kSingleInstanceMaxTextBytes, 'a')},
    };
    for (const auto& message : messages) {
        const auto bytes = encodeSingleInstanceMessage(message);
        // Only the first 40 bytes of the text go into a failure message, so the maximum-length
        // case does not flood the output.
        ASSERT_TRUE(bytes) << message.text.substr(0, 40);
        EXPECT_EQ(bytes->size(), platform::kSingleInstanceHeaderSize + message.text.size());
        const auto decoded = decodeSingleInstanceFrame(*bytes);
        EXPECT_EQ(decoded.status, Status::complete);
        EXPECT_EQ(decoded.message, message);
    }
}

TEST(SingleInstanceMessageTest, MessagesThatAreNotWellFormedAreNotEncoded)
{
    // Each entry breaks one rule: empty text for url or file, text on a reopen, an embedded NUL,
    // bytes that are not UTF-8, one byte over the maximum, and a kind outside the enum.
    const SingleInstanceMessage messages[] = {
        {Kind::url, ""},
        {Kind::file, ""},
        {Kind::reopen, "quillmere://status"},
        {Kind::file, std::string("/tmp/a\0b", 8)},
        {Kind::url, "quillmere://\xff"},
        {Kind::url, std::string(platform::kSingleInstanceMaxTextBytes + 1, 'a')},
        {static_cast<Kind>(9), "x"},
    };
    for (const auto& message : messages) {
        EXPECT_FALSE(encodeSingleInstanceMessage(message)) << message.text.substr(0, 40);
    }
}

TEST(SingleInstanceMessageTest, FramesAreReadAsIncompleteCompleteOrMalformed)
{
    const auto tooLong = static_cast<std::uint32_t>(platform::kSingleInstanceMaxTextBytes + 1);
    // Incomplete means more bytes could still make a valid frame, and malformed means none can.
    // substr(0, 8) keeps the magic (4 bytes), the version, the kind and only two of the four
    // length bytes. An over-long length is malformed before any text arrives, and a byte after a
    // whole frame is malformed too.
    const struct {
        const char* name;
        std::string bytes;
        Status status;
    } cases[] = {
        {"nothing yet", "", Status::incomplete},
        {"part of the magic", "QM", Status::incomplete},
        {"the header without its length", frame("QMSI", 1, 1, 18, "").substr(0, 8),
         Status::incomplete},
        {"part of the text", frame("QMSI", 1, 1, 18, "quillmere://"), Status::incomplete},
        {"a whole frame", frame("QMSI", 1, 1, 18, "quillmere://status"), Status::complete},
        {"another program's magic", frame("QMSX", 1, 1, 1, "x"), Status::malformed},
        {"rubbish from the first byte", "GET / HTTP/1.1", Status::malformed},
        {"another version", frame("QMSI", 2, 1, 1, "x"), Status::malformed},
        {"an unknown kind", frame("QMSI", 1, 4, 1, "x"), Status::malformed},
        {"kind zero", frame("QMSI", 1, 0, 0, ""), Status::malformed},
        {"a reopen with text", frame("QMSI", 1, 3, 1, "x"), Status::malformed},
        {"a URL without text", frame("QMSI", 1, 1, 0, ""), Status::malformed},
        {"a length over the bound, before its text", frame("QMSI", 1, 1, tooLong, ""),
         Status::malformed},
        {"bytes after the frame", frame("QMSI", 1, 3, 0, "") + "x", Status::malformed},
        {"a NUL in the text", frame("QMSI", 1, 2, 3, std::string("a\0b", 3)), Status::malformed},
        {"text that is not UTF-8", frame("QMSI", 1, 2, 2, "\xc3\x28"), Status::malformed},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(decodeSingleInstanceFrame(entry.bytes).status, entry.status) << entry.name;
    }
}

} // namespace
