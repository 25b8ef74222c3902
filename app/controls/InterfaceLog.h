#pragma once

#include "platform/Log.h"

namespace qm {

// The log of the interface (category "interface").
const platform::Logger& interfaceLog();

} // namespace qm
