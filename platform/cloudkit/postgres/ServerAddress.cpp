/*
 * Recognises cloud server addresses by their scheme, adds a connect timeout to an address that
 * names none, and sorts a failed connection's server message into a login refusal or an
 * unreachable server by a plain substring search. The timeout check parses the address with libpq
 * only to read its options; the added parameter is appended to the original text, which is
 * otherwise left unchanged.
 */
#include "platform/cloudkit/postgres/ServerAddress.h"

#include <array>
#include <libpq-fe.h>
#include <memory>

namespace platform::ck {
namespace {

constexpr std::array<std::string_view, 2> kSchemes = {"postgresql://", "postgres://"};

// Login refusals as the server and libpq word them.
constexpr std::array<std::string_view, 5> kLoginRefusals = {
    "authentication failed", "no password supplied", "pg_hba.conf", "role \"",
    "password is required",
};

struct ConninfoFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

} // namespace

std::string withConnectTimeout(const std::string& url, int seconds)
{
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, ConninfoFree> options(
        PQconninfoParse(url.c_str(), &error));
    PQfreemem(error);
    if (!options) {
        return url; // the connection says why
    }
    // The parsed options end at an entry whose keyword is null. An empty connect_timeout value
    // counts as none, so a timeout is still added.
    for (const auto* option = options.get(); option->keyword; ++option) {
        if (std::string_view(option->keyword) == "connect_timeout" && option->val && *option->val) {
            return url;
        }
    }
    return url + (url.find('?') == std::string::npos ? "?" : "&") +
           "connect_timeout=" + std::to_string(seconds);
}

bool isServerUrl(std::string_view url)
{
    for (const auto scheme : kSchemes) {
        if (url.starts_with(scheme)) {
            return true;
        }
    }
    return false;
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
