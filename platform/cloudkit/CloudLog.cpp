/*
 * Made once on first call, then the same logger each time.
 */
#include "platform/cloudkit/CloudLog.h"

namespace platform::ck {

const Logger& cloudLog()
{
    static const Logger log("cloudkit");
    return log;
}

} // namespace platform::ck
