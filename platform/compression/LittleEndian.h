/*
 * Loads and stores integers as little-endian bytes through memcpy, which needs no alignment, and
 * swaps byte order only when the native order is big-endian.
 */
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Little-endian loads and stores at unaligned addresses.
namespace platform::lzfse {

// Reverses byte order one byte at a time, so it works for any integer width; for example, 0x1122
// becomes 0x2211.
template <typename T> constexpr T byteSwap(T value)
{
    T swapped = 0;
    for (std::size_t i = 0; i < sizeof value; ++i) {
        swapped = static_cast<T>((swapped << 8) | ((value >> (8 * i)) & 0xff));
    }
    return swapped;
}

template <typename T> T loadLittleEndian(const std::uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        value = byteSwap(value);
    }
    return value;
}

template <typename T> void storeLittleEndian(std::uint8_t* bytes, T value)
{
    if constexpr (std::endian::native == std::endian::big) {
        value = byteSwap(value);
    }
    std::memcpy(bytes, &value, sizeof value);
}

} // namespace platform::lzfse
