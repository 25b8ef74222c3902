#pragma once

#include "app/core/AppServices.h"

namespace qm {

// The process's own services: the singletons, with the real sync controller.
// The program, its tools and tests that run the process's hub make it here,
// above both the application core and sync.
AppServices& processAppServices();

} // namespace qm
