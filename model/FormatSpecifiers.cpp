/*
 * Renders the values that printf-style specifiers print in alert texts, without depending on the
 * process locale.
 */
#include "model/FormatSpecifiers.h"

#include <algorithm>

namespace qm {

std::string formatObject(const OptString& text)
{
    return text ? *text : "(null)";
}

void replaceFirst(std::string& format, std::string_view specifier, std::string_view value)
{
    if (const auto at = format.find(specifier); at != std::string::npos) {
        format.replace(at, specifier.size(), value);
    }
}

std::string namesList(const std::vector<std::string>& names)
{
    constexpr std::size_t limit = 10;
    std::string list;
    // For example, twelve names give the first ten joined by ", " followed by ", …", while exactly
    // ten add no ellipsis.
    for (std::size_t index = 0; index < std::min(names.size(), limit); ++index) {
        list += (index == 0 ? "" : ", ") + names[index];
    }
    if (names.size() > limit) {
        list += ", …";
    }
    return list;
}

} // namespace qm
