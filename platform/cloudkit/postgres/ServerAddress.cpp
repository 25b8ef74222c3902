#include "platform/cloudkit/postgres/ServerAddress.h"

#include <array>
#include <libpq-fe.h>
#include <memory>
#include <optional>

namespace platform::ck {
namespace {

constexpr std::array<std::string_view, 2> kSchemes = {"postgresql://", "postgres://"};

// Login refusals as the server and the library word them.
constexpr std::array<std::string_view, 5> kLoginRefusals = {
    "authentication failed", "no password supplied", "pg_hba.conf",
    "role \"",               "password is required",
};

struct ConninfoFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// The URL's options; nothing when the library cannot read it.
std::unique_ptr<PQconninfoOption, ConninfoFree> parse(std::string_view url)
{
    const std::string text(url);
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, ConninfoFree> options(PQconninfoParse(text.c_str(), &error));
    PQfreemem(error);
    return options;
}

std::optional<std::string> option(const PQconninfoOption* options, std::string_view keyword)
{
    for (const auto* entry = options; entry && entry->keyword; ++entry) {
        if (keyword == entry->keyword && entry->val && *entry->val) {
            return std::string(entry->val);
        }
    }
    return std::nullopt;
}

} // namespace

bool isServerUrl(std::string_view url)
{
    for (const auto scheme : kSchemes) {
        if (url.substr(0, scheme.size()) == scheme) {
            return true;
        }
    }
    return false;
}

std::string loggableUrl(std::string_view url)
{
    const auto options = isServerUrl(url) ? parse(url) : nullptr;
    if (!options) {
        return "an unreadable server address";
    }
    const auto user = option(options.get(), "user");
    const auto port = option(options.get(), "port");
    return "postgresql://" + (user ? *user + "@" : std::string()) +
           option(options.get(), "host").value_or("") + (port ? ":" + *port : std::string()) +
           "/" + option(options.get(), "dbname").value_or("");
}

std::string withoutPassword(std::string text, std::string_view url)
{
    const auto options = parse(url);
    const auto password = options ? option(options.get(), "password") : std::nullopt;
    if (!password) {
        return text;
    }
    constexpr std::string_view kHidden = "********";
    for (auto at = text.find(*password); at != std::string::npos;
         at = text.find(*password, at + kHidden.size())) {
        text.replace(at, password->size(), kHidden);
    }
    return text;
}

ErrorCode connectionFailureCode(std::string_view serverMessage)
{
    for (const auto refusal : kLoginRefusals) {
        if (serverMessage.find(refusal) != std::string_view::npos) {
            return ErrorCode::notAuthenticated;
        }
    }
    return ErrorCode::networkUnavailable;
}

} // namespace platform::ck
