#pragma once

#include "platform/cloudkit/Fault.h"
#include "platform/cloudkit/Limits.h"

#include <nlohmann/json.hpp>

namespace platform::ck {

// The JSON forms the administration shows.
nlohmann::json faultJson(const Fault& fault);
nlohmann::json limitsJson(const Limits& limits);

} // namespace platform::ck
