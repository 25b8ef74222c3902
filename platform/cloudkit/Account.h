#pragma once

#include "platform/cloudkit/Error.h"
#include "platform/cloudkit/Expected.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform::ck {

// The state of the user's cloud account, numbered as the platform numbers it.
enum class AccountStatus : std::int64_t {
    couldNotDetermine = 0,
    available = 1,
    restricted = 2,
    noAccount = 3,
    temporarilyUnavailable = 4,
};

// The account this installation is signed in with.
struct Account {
    AccountStatus status = AccountStatus::available;
    // Whose data the cloud serves: the user's name.
    std::string user;

    friend bool operator==(const Account&, const Account&) = default;
};

// The name of the Unix user running this program, the user of an account
// that names none.
std::string unixUserName();

// The account file of an installation's home: <home>/cloud-account.json.
std::filesystem::path accountFile(const std::filesystem::path& home);

// The account as <home>/cloud-account.json gives it: {"status": 0-4,
// "user": "…"} (the user may be left out). Without the file: available, with
// the Unix user's name. A file that cannot be read or is malformed (other
// keys, a status outside 0-4, an empty user) gives an error naming the
// path. The embedded cloud trusts it: it serves one Unix user.
Expected<Account> readAccount(const std::filesystem::path& home);

// Writes <home>/cloud-account.json (through a temporary file and rename);
// false when it could not be written.
[[nodiscard]] bool writeAccount(const std::filesystem::path& home, const Account& account);

} // namespace platform::ck
