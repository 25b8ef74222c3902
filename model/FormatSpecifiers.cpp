#include "model/FormatSpecifiers.h"

#include <array>
#include <charconv>

namespace qm {

std::string formatDouble(double value)
{
    // Room for the largest double written out in full.
    std::array<char, 512> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 6);
    return std::string(text.data(), result.ptr);
}

std::string formatObject(const OptString& text)
{
    return text ? *text : "(null)";
}

} // namespace qm
