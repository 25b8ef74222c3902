#pragma once

#include "platform/Log.h"

namespace platform::ck {

// The log of the cloud stand-in (category "cloudkit").
const Logger& cloudLog();

} // namespace platform::ck
