#pragma once

#include "platform/FileDescriptor.h"
#include "platform/xpc/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::xpc {

// The largest message, and the most file handles one may carry.
inline constexpr std::size_t kMaxMessageSize = 128 * 1024 * 1024;
inline constexpr std::size_t kMaxDescriptors = 16;
// Arrays and objects nest at most this deep; so do an object's fields.
inline constexpr std::size_t kMaxNesting = 32;

// One message between a client and a service: a request (an operation and its
// arguments) or the reply to one, which carries the request's identifier.
struct Message {
    enum class Kind : std::uint8_t { request = 1, reply = 2 };

    Kind kind = Kind::request;
    std::uint64_t identifier = 0;
    std::string selector; // requests only
    std::vector<Value> values;
};

// An encoded message. Its bytes are its own bytes with, at each insert's
// offset (ascending), the fields of one archived object: those are sent from
// the message's values, kept here, not copied. Its file handles, in the order
// the bytes name them, keep their descriptors open until the bytes are sent.
struct EncodedMessage {
    struct Insert {
        std::size_t at = 0;
        std::span<const std::uint8_t> fields;
    };

    std::vector<std::uint8_t> ownBytes;
    std::vector<Insert> inserts;
    std::vector<FileHandle> fileHandles;
    std::vector<Value> values;

    std::vector<int> descriptors() const;
    // The bytes in order, in pieces and joined, and how many they are.
    std::vector<std::span<const std::uint8_t>> pieces() const;
    std::vector<std::uint8_t> bytes() const;
    std::size_t size() const;
};

// Layout (Wire.h: counts and lengths unsigned LEB128, integers zigzag LEB128):
//   u8 kind, identifier, [request: string selector], count, values
//   string: length, UTF-8 bytes
//   value:  u8 tag: 0 nil, 1 false, 2 true, 3 integer, 4 string, 5 array
//           (count, values), 6 object (string class, count, fields as string
//           key and field), 7 file handle (index into the message's descriptors)
//   field:  the tags 1 to 4, 8 double (IEEE 754 bits, big-endian), 9 data
//           (length, bytes), 10 array (count, fields), 11 dictionary (count,
//           string key and field)
// Values nest at most kMaxNesting deep, and so do an object's fields.
// Nothing when the message cannot be carried: a text that is not UTF-8, an
// object that is not carriable, nesting too deep, too many file handles or bytes.
std::optional<EncodedMessage> encodeMessage(Message message);

// The message of exactly these bytes; nothing when they are anything else.
// File handles take the received descriptors they name (one named twice is
// shared); those named by none stay in `descriptors` for the caller to close.
std::optional<Message> decodeMessage(std::span<const std::uint8_t> bytes,
                                     std::vector<FileDescriptor>& descriptors);

} // namespace platform::xpc
