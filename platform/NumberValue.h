#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace platform {

// A double's integer value, truncated toward zero as a number object gives it;
// nothing for NaN, infinities and values outside the signed 64-bit range.
inline std::optional<std::int64_t> truncatedInteger(double value)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(value) || value >= kLimit || value < -kLimit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

} // namespace platform
