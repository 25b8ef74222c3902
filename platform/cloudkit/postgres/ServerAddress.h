#pragma once

#include "platform/cloudkit/ErrorCode.h"

#include <string_view>

namespace platform::ck {

// Whether the address names a cloud server: it starts with "postgresql://"
// or "postgres://". Nothing else is taken for one.
bool isServerUrl(std::string_view url);

// The cloud error of a connection the server did not let in: 9 when it
// refused the login (password, role or host rules), else 3 (unreachable).
ErrorCode connectionFailureCode(std::string_view serverMessage);

} // namespace platform::ck
