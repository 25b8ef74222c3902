#include "platform/cloudkit/postgres/ServerAddress.h"

#include <array>

namespace platform::ck {
namespace {

constexpr std::array<std::string_view, 2> kSchemes = {"postgresql://", "postgres://"};

// Login refusals as the server and libpq word them.
constexpr std::array<std::string_view, 5> kLoginRefusals = {
    "authentication failed", "no password supplied", "pg_hba.conf",
    "role \"",               "password is required",
};

} // namespace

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
