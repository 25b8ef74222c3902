/*
 * Sends asks and tells over the process's current browser connection when there is one. Without
 * one, an ask's handler gets null on the global queue and a tell is dropped.
 */
#include "platform/safari/SafariHostQuery.h"

#include "platform/GlobalQueue.h"
#include "platform/safari/SafariHostConnection.h"

#include <limits>

namespace platform::safari_host {

void ask(std::string_view request, Json fields, std::function<void(const Json* value)> handler)
{
    if (const auto connection = SafariHostConnection::current()) {
        connection->request(request, std::move(fields), std::move(handler));
        return;
    }
    // The handler still runs off the caller's stack, as it would with a connection.
    globalQueue().async([handler = std::move(handler)] { handler(nullptr); });
}

void tell(std::string_view command, Json fields)
{
    if (const auto connection = SafariHostConnection::current()) {
        connection->command(command, std::move(fields));
    }
}

std::optional<std::int64_t> idFromValue(const Json& value)
{
    // An unsigned value above int64's maximum, such as 2^63, gives none instead of wrapping to a
    // negative id.
    if (value.is_number_integer() &&
        (!value.is_number_unsigned() ||
         value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

} // namespace platform::safari_host
