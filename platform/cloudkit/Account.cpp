/*
 * Reads and writes the installation's account file as a JSON object, and falls back to the Unix
 * user's name where the file names no user.
 */
#include "platform/cloudkit/Account.h"

#include "platform/cloudkit/JsonFile.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform::ck {
namespace {

Error malformedAccount(const std::filesystem::path& file)
{
    return Error::make(ErrorCode::internalError, "the account file is malformed: " + file.string());
}

} // namespace

std::string unixUserName()
{
    // The user of a process does not change; looked up once, as several
    // threads ask.
    static const std::string name = [] {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_name && *found->pw_name) {
            return std::string(found->pw_name);
        }
        if (const char* user = std::getenv("USER"); user && *user) {
            return std::string(user);
        }
        return "uid-" + std::to_string(getuid());
    }();
    return name;
}

std::filesystem::path accountFile(const std::filesystem::path& home)
{
    return home / "cloud-account.json";
}

Expected<Account> readAccount(const std::filesystem::path& home)
{
    const auto file = accountFile(home);
    const auto contents = readJsonObject(file);
    if (!contents.exists) {
        // A missing file is not an error: the account counts as available, under the Unix user.
        return Account{AccountStatus::available, unixUserName()};
    }
    if (!contents.object || !hasOnlyKeys(*contents.object, {"status", "user"})) {
        return malformedAccount(file);
    }
    const auto& object = *contents.object;
    const auto status = object.find("status");
    // The bounds 0 and 4 are the first and last AccountStatus values, so the cast below always
    // names one of them.
    if (status == object.end() || !status->is_number_integer() || status->get<std::int64_t>() < 0 ||
        status->get<std::int64_t>() > 4) {
        return malformedAccount(file);
    }
    Account account{static_cast<AccountStatus>(status->get<std::int64_t>()), unixUserName()};
    // The user key is optional; when present it must be a non-empty string, and it replaces the
    // Unix user's name.
    if (const auto user = object.find("user"); user != object.end()) {
        if (!user->is_string() || user->get_ref<const std::string&>().empty()) {
            return malformedAccount(file);
        }
        account.user = user->get<std::string>();
    }
    return account;
}

bool writeAccount(const std::filesystem::path& home, const Account& account)
{
    // Both keys are always written, so a file written here names its user explicitly.
    return writeJsonObject(
        accountFile(home),
        {{"status", static_cast<std::int64_t>(account.status)}, {"user", account.user}});
}

} // namespace platform::ck
