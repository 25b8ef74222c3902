#pragma once

#include "platform/Log.h"

namespace qm {

// What the storage and compilation code shares process-wide.
struct SWGlobals {
    // The application's general log (category "quillmere"), made on first use.
    static const platform::Logger& log() { return platform::generalLog(); }
};

} // namespace qm
