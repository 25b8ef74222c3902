/*
 * Reports right to left only when the first preferred language is exactly "ar".
 */
#include "app/core/LayoutDirection.h"

#include "platform/System.h"

namespace qm {

bool LanguageLayoutDirection::isRightToLeft() const
{
    return platform::firstPreferredLanguage() == "ar";
}

} // namespace qm
