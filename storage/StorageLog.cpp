/*
 * Hands out the storage layer's two loggers, each built once and then shared.
 */
#include "storage/StorageLog.h"

namespace qm {

const platform::Logger& databaseLog()
{
    static const platform::Logger log("database");
    return log;
}

const platform::Logger& fileLog()
{
    static const platform::Logger log("file");
    return log;
}

} // namespace qm
