/*
 * Hands out one sync logger in category "cloud", made on first use.
 */
#include "app/sync/SyncLog.h"

namespace qm {

const platform::Logger& syncLog()
{
    static const platform::Logger log("cloud");
    return log;
}

} // namespace qm
