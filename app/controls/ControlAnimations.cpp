/*
 * Holds the process-wide animation switch in a function-local static, which is on until it is set
 * otherwise.
 */
#include "app/controls/ControlAnimations.h"

namespace qm {
namespace {

bool& animationsEnabled()
{
    static bool enabled = true;
    return enabled;
}

} // namespace

bool controlAnimationsEnabled()
{
    return animationsEnabled();
}

void setControlAnimationsEnabled(bool enabled)
{
    animationsEnabled() = enabled;
}

} // namespace qm
