#pragma once

#include "platform/Log.h"

namespace qm {

// The log of iCloud sync (category "cloud").
const platform::Logger& syncLog();

} // namespace qm
