#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::ck::pg {

// The passwords a connection string carries, in every form a message could
// quote them: as written in a URL (percent-encoded) and as libpq reads them.
std::vector<std::string> connectionPasswords(std::string_view url);

// The message with every non-empty secret replaced by "********" (the
// longer ones first, so a password within another is no key to it).
std::string withoutSecrets(std::string message, std::vector<std::string> secrets);

// "postgresql://user@host:port/database": the URL without its password and
// its query (which can carry one), for logs. "(unreadable URL)" when libpq
// cannot read it.
std::string urlForLog(std::string_view url);

} // namespace platform::ck::pg
