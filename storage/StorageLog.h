#pragma once

#include "platform/Log.h"

namespace qm {

// The storage layer's two log categories.
const platform::Logger& databaseLog(); // "database": the store base and every store
const platform::Logger& fileLog();     // "file": SWFileHandler

} // namespace qm
