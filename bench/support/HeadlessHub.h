#pragma once

#include "app/core/AppController.h"

#include <memory>

namespace qmbench {

// The program's hub over the process's services, with the headless
// interfaces, once its start is done ("syncCheck")
// or timeoutMs have passed.
std::shared_ptr<qm::AppController> startHeadlessHub(int timeoutMs);

} // namespace qmbench
