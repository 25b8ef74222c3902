/*
 * Maps enumeration cases to fixed names and back by linear scans over a constexpr array, so a
 * table can be a compile-time constant.
 */
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace platform::ck {

// The names of an enumeration's cases, both ways.
template <class Enum, std::size_t Count> class EnumNames {
public:
    constexpr explicit EnumNames(std::array<std::pair<Enum, std::string_view>, Count> names)
        : m_names(names)
    {
    }

    // Empty for a value without a name.
    constexpr std::string_view name(Enum value) const
    {
        for (const auto& [known, name] : m_names) {
            if (known == value) {
                return name;
            }
        }
        // A default string_view, which no table entry is expected to match.
        return {};
    }

    constexpr std::optional<Enum> value(std::string_view name) const
    {
        // The first matching pair wins, so a duplicated name resolves to its first case; name
        // likewise returns a value's first name.
        for (const auto& [value, known] : m_names) {
            if (known == name) {
                return value;
            }
        }
        return std::nullopt;
    }

private:
    std::array<std::pair<Enum, std::string_view>, Count> m_names;
};

} // namespace platform::ck
