/*
 * Provides the interface's logger.
 */
#include "app/controls/InterfaceLog.h"

namespace qm {

const platform::Logger& interfaceLog()
{
    // A function-local static is built once, on first use, and shared by every caller.
    static const platform::Logger log("interface");
    return log;
}

} // namespace qm
