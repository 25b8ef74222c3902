#include "model/FormatSpecifiers.h"

namespace qm {

std::string formatObject(const OptString& text)
{
    return text ? *text : "(null)";
}

} // namespace qm
