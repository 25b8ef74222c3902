#pragma once

#include "model/BlockerTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

// The binary field codec of export payloads. Every field is big-endian:
//   integer: 4 bytes of the low 32 bits, then 4 zero bytes;
//   string:  integer n (UTF-8 bytes + 1, 0 when absent), the bytes, one zero byte;
//   data:    integer n, then n bytes.
// Reads never look past the end of the input: a read that would yields 0, an
// absent string or an empty buffer, leaves the position where it was and sets
// the sticky failed() flag, which callers of outside data check.
class Serializer {
public:
    void setupForWriting();
    void writeInt(std::int64_t value);
    // Writes the text up to its first zero byte.
    void writeString(std::optional<std::string_view> text);
    // An absent buffer is written as an empty one.
    void writeData(std::span<const std::uint8_t> data);
    void writeBytes(std::span<const std::uint8_t> bytes);
    const Bytes& outputData() const { return m_outputData; }
    // The bytes that later writes append to.
    void setOutputData(Bytes output) { m_outputData = std::move(output); }

    void setupForReading(Bytes input);
    // 0 to 4,294,967,295; never negative.
    std::int64_t readInt();
    // Absent for n = 0 and for text that is not valid UTF-8.
    OptString readString();
    Bytes readData();
    bool failed() const { return m_failed; }

    std::int64_t inputOffset() const { return m_inputOffset; }
    void setInputOffset(std::int64_t offset) { m_inputOffset = offset; }
    const std::optional<Bytes>& inputData() const { return m_inputData; }
    // A new input, read on from the current position (setupForReading starts
    // at 0); failed() starts anew with it. No input reads as defaults.
    void setInputData(std::optional<Bytes> input);

private:
    std::size_t bytesLeft() const;
    std::optional<std::uint32_t> readField();
    // The next `count` bytes, consumed, or nothing (and failed) when fewer are left.
    std::optional<std::span<const std::uint8_t>> take(std::uint64_t count);

    std::int64_t m_inputOffset = 0;
    Bytes m_outputData;
    std::optional<Bytes> m_inputData;
    bool m_failed = false;
};

} // namespace qm
