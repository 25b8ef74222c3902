#pragma once

#include "platform/compression/LittleEndian.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The bit streams of FSE payloads. The encoder appends bits upwards from the
// start of its payload; the decoder reads them back from the end, so the bits
// written last come out first.
namespace platform::lzfse {

// Reads a payload backwards. Bytes before the payload's start read as zero so
// that the reader never leaves its span; overran() tells whether any of them
// were consumed, which a well-formed payload never does.
class FseBitReader {
public:
    // finalBits is the header's count for the last byte: 0 when it is full,
    // -n when its n high bits are padding (which must be zero).
    bool start(std::span<const std::uint8_t> payload, int finalBits)
    {
        if (finalBits < -7 || finalBits > 0) {
            return false;
        }
        m_data = payload.data();
        m_size = static_cast<std::ptrdiff_t>(payload.size());
        const int byteCount = finalBits == 0 ? 7 : 8;
        m_position = m_size - byteCount;
        m_bits = load(m_position, byteCount);
        m_count = byteCount * 8 + finalBits;
        return (m_bits >> m_count) == 0;
    }

    // Tops the accumulator up to at least 56 bits.
    void refill()
    {
        const int take = (63 - m_count) & ~7;
        m_position -= take >> 3;
        m_bits = (m_bits << take) | load(m_position, take >> 3);
        m_count += take;
    }

    // Takes the next `count` bits (at most what the accumulator holds).
    std::uint64_t pull(int count)
    {
        m_count -= count;
        const std::uint64_t value = m_bits >> m_count;
        m_bits &= (std::uint64_t{1} << m_count) - 1;
        return value;
    }

    bool overran() const { return m_position * 8 + m_count < 0; }

private:
    // The `byteCount` (at most 8) bytes from `at` on, as a little-endian number.
    std::uint64_t load(std::ptrdiff_t at, int byteCount) const
    {
        if (byteCount == 0) {
            return 0;
        }
        std::uint64_t value = 0;
        if (at >= 0 && at + 8 <= m_size) {
            value = loadLittleEndian<std::uint64_t>(m_data + at);
        } else {
            for (int i = 0; i < byteCount; ++i) {
                if (at + i >= 0 && at + i < m_size) {
                    value |= std::uint64_t{m_data[at + i]} << (8 * i);
                }
            }
        }
        return byteCount == 8 ? value : value & ((std::uint64_t{1} << (8 * byteCount)) - 1);
    }

    const std::uint8_t* m_data = nullptr;
    std::ptrdiff_t m_size = 0;
    std::ptrdiff_t m_position = 0; // bytes [0, m_position) are not loaded yet
    std::uint64_t m_bits = 0;
    int m_count = 0; // bits held in m_bits
};

// Appends bits to a payload. Between two flush() calls at most 56 bits may be
// pushed.
class FseBitWriter {
public:
    void push(int count, std::uint64_t bits)
    {
        m_bits |= bits << m_count;
        m_count += count;
    }

    void flush()
    {
        const int byteCount = m_count >> 3;
        writeAccumulator(byteCount);
        m_bits = byteCount == 8 ? 0 : m_bits >> (8 * byteCount);
        m_count -= 8 * byteCount;
    }

    // Writes the last partial byte; returns the header's count for it (see
    // FseBitReader::start).
    int finish()
    {
        const int byteCount = (m_count + 7) >> 3;
        writeAccumulator(byteCount);
        const int finalBits = m_count - 8 * byteCount;
        m_bits = 0;
        m_count = 0;
        return finalBits;
    }

    std::span<const std::uint8_t> bytes() const { return {m_buffer.data(), m_size}; }

    void clear()
    {
        m_size = 0;
        m_bits = 0;
        m_count = 0;
    }

private:
    void writeAccumulator(int byteCount)
    {
        if (m_size + 8 > m_buffer.size()) {
            m_buffer.resize(std::max<std::size_t>(4096, 2 * m_buffer.size()));
        }
        storeLittleEndian(m_buffer.data() + m_size, m_bits);
        m_size += static_cast<std::size_t>(byteCount);
    }

    std::vector<std::uint8_t> m_buffer;
    std::size_t m_size = 0;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

} // namespace platform::lzfse
