#include "platform/cloudkit/postgres/PgSecrets.h"

#include <algorithm>
#include <libpq-fe.h>
#include <memory>

namespace platform::ck::pg {
namespace {

struct FreeOptions {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using ConninfoOptions = std::unique_ptr<PQconninfoOption, FreeOptions>;

ConninfoOptions parse(std::string_view url)
{
    char* error = nullptr;
    ConninfoOptions options(PQconninfoParse(std::string(url).c_str(), &error));
    PQfreemem(error);
    return options;
}

std::string option(const ConninfoOptions& options, std::string_view keyword)
{
    for (auto* item = options.get(); item && item->keyword; ++item) {
        if (keyword == item->keyword) {
            return item->val ? item->val : "";
        }
    }
    return {};
}

// The password of "scheme://user:password@host…" as written, percent-encoded
// or not, found without libpq, so that it goes even from a URL libpq refuses.
// The user information ends at an "@" before the path, or, when the password
// holds a "/" or "?" of its own, at the last "@": both are taken.
std::vector<std::string> writtenPasswords(std::string_view url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return {};
    }
    const auto authority = url.substr(scheme + 3);
    std::vector<std::string> passwords;
    for (const auto at :
         {authority.rfind('@', authority.find_first_of("/?")), authority.rfind('@')}) {
        if (at == std::string_view::npos) {
            continue;
        }
        const auto userinfo = authority.substr(0, at);
        if (const auto colon = userinfo.find(':'); colon != std::string_view::npos) {
            passwords.emplace_back(userinfo.substr(colon + 1));
        }
    }
    return passwords;
}

} // namespace

std::vector<std::string> connectionPasswords(std::string_view url)
{
    auto candidates = writtenPasswords(url);
    candidates.push_back(option(parse(url), "password"));
    std::vector<std::string> passwords;
    for (auto& password : candidates) {
        if (!password.empty()) {
            passwords.push_back(std::move(password));
        }
    }
    return passwords;
}

std::string withoutSecrets(std::string message, std::vector<std::string> secrets)
{
    static constexpr std::string_view kMask = "********";
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const auto& secret : secrets) {
        if (secret.empty()) {
            continue;
        }
        for (auto at = message.find(secret); at != std::string::npos;
             at = message.find(secret, at + kMask.size())) {
            message.replace(at, secret.size(), kMask);
        }
    }
    return message;
}

std::string urlForLog(std::string_view url)
{
    const auto options = parse(url);
    if (!options) {
        return "(unreadable URL)";
    }
    const auto host = option(options, "host");
    const auto port = option(options, "port");
    return "postgresql://" + option(options, "user") + "@" + (host.empty() ? "localhost" : host) +
           (port.empty() ? "" : ":" + port) + "/" + option(options, "dbname");
}

} // namespace platform::ck::pg
