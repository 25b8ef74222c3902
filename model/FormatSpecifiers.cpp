#include "model/FormatSpecifiers.h"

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

} // namespace qm
