#include "platform/cloudkit/postgres/PgSecrets.h"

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
// or not; found without libpq, so that it goes even from a URL libpq refuses.
std::string writtenPassword(std::string_view url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return {};
    }
    const auto authority = url.substr(scheme + 3);
    const auto at = authority.rfind('@', authority.find_first_of("/?"));
    if (at == std::string_view::npos) {
        return {};
    }
    const auto userinfo = authority.substr(0, at);
    const auto colon = userinfo.find(':');
    return colon == std::string_view::npos ? std::string()
                                           : std::string(userinfo.substr(colon + 1));
}

} // namespace

std::vector<std::string> connectionPasswords(std::string_view url)
{
    std::vector<std::string> passwords;
    for (auto password : {writtenPassword(url), option(parse(url), "password")}) {
        if (!password.empty()) {
            passwords.push_back(std::move(password));
        }
    }
    return passwords;
}

std::string withoutSecrets(std::string message, const std::vector<std::string>& secrets)
{
    static constexpr std::string_view kMask = "********";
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
