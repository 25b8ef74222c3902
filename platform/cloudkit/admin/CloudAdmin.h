#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace platform::ck {

// Exit codes of qm-cloud.
inline constexpr int kAdminSucceeded = 0;
inline constexpr int kAdminFailed = 1;
inline constexpr int kAdminUsage = 2;

// The text printed for bad arguments.
extern const char* const kAdminUsageText;

// Runs one qm-cloud command (the arguments after the program's name) on the
// cloud in cloudDirectory(), on the server of --url or on an installation's
// home: what it shows goes to out, failures to err; a password comes from
// in (the standard input). Bad arguments change nothing: the usage text and
// kAdminUsage.
int runCloudAdmin(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                  std::ostream& err);
// The same, with an empty input.
int runCloudAdmin(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace platform::ck
