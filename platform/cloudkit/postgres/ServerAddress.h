#pragma once

#include "platform/cloudkit/ErrorCode.h"

#include <string>
#include <string_view>

namespace platform::ck {

// Whether the address names a cloud server: it starts with "postgresql://"
// or "postgres://". Nothing else is taken for one.
bool isServerUrl(std::string_view url);

// The address as logs may show it: scheme, user, host, port and database;
// never the password nor the parameters. "an unreadable server address" when
// it cannot be read.
std::string loggableUrl(std::string_view url);

// The text with the address's password (when it has one) cut out, for
// messages of the server library, which may quote it.
std::string withoutPassword(std::string text, std::string_view url);

// The cloud error of a connection the server did not let in: 9 when it
// refused the login (password, role or host rules), else 3 (unreachable).
ErrorCode connectionFailureCode(std::string_view serverMessage);

} // namespace platform::ck
