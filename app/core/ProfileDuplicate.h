#pragma once

#include "model/BlockerProfile.h"

#include <string>

namespace qm {

class AppController;

// Stores `copy` with copies of the source profile's custom rules in one
// transaction, queues the copy's compilation and refreshes the shared profile
// lists. When the source's rules cannot be read (a busy or damaged store)
// nothing is stored and the result is false: a copy is never made without
// its rules, and the user is told on the main queue ("The rules could not be
// read."). A copy the store does not take is absent, the result is false, and
// it is told as every failed store command is.
[[nodiscard]] bool storeProfileDuplicate(AppController& hub, const std::string& sourceID,
                                         const BlockerProfilePtr& copy);

} // namespace qm
