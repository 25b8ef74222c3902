#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What a launch of the program hands the instance already running: a URL of
// the application's scheme, a file to open, or a plain reopen.
struct SingleInstanceMessage {
    enum class Kind : std::uint8_t { url = 1, file = 2, reopen = 3 };

    Kind kind = Kind::reopen;
    // The URL or the absolute path; empty for a reopen.
    std::string text;

    friend bool operator==(const SingleInstanceMessage&, const SingleInstanceMessage&) = default;
};

// The frame on the instance's socket: "QMSI", version 1, the kind, the text's
// length (32 bits, big-endian), the text (UTF-8, no NUL). The instance answers
// a frame it accepts with kSingleInstanceAcknowledgement and closes.
inline constexpr std::string_view kSingleInstanceMagic = "QMSI";
inline constexpr std::uint8_t kSingleInstanceVersion = 1;
inline constexpr std::size_t kSingleInstanceHeaderSize = 10;
inline constexpr std::size_t kSingleInstanceMaxTextBytes = 16 * 1024;
inline constexpr std::size_t kSingleInstanceMaxFrameBytes =
    kSingleInstanceHeaderSize + kSingleInstanceMaxTextBytes;
inline constexpr std::string_view kSingleInstanceAcknowledgement = "QMOK";

// Nothing when the message is not well formed: a URL or a file without text,
// a reopen with text, text longer than the bound, not UTF-8 or holding NUL.
std::optional<std::string> encodeSingleInstanceMessage(const SingleInstanceMessage& message);

// What the bytes read so far make: a frame not yet complete, a whole
// well-formed frame (and nothing after it), or anything else.
struct SingleInstanceFrame {
    enum class Status { incomplete, complete, malformed };
    Status status = Status::incomplete;
    SingleInstanceMessage message;
};
SingleInstanceFrame decodeSingleInstanceFrame(std::string_view bytes);

} // namespace platform
