#pragma once

#include "platform/cloudkit/ErrorCode.h"

#include <string>
#include <string_view>

namespace platform::ck {

// Whether the address names a cloud server: it starts with "postgresql://"
// or "postgres://". Nothing else is taken for one.
bool isServerUrl(std::string_view url);

// The address with connect_timeout=seconds added, unless it names a
// connect_timeout of its own (or libpq cannot read it): without one, a
// connection to a host that does not answer waits as long as the system lets it.
std::string withConnectTimeout(const std::string& url, int seconds);

// The cloud error of a connection the server did not let in: 9 when it
// refused the login (password, role or host rules), else 3 (unreachable).
ErrorCode connectionFailureCode(std::string_view serverMessage);

} // namespace platform::ck
