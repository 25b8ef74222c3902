#pragma once

#include "platform/safari/ToolbarProtocol.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform::safari_host {

using Json = toolbar_protocol::Json;

// The id in a reply, none for null.
std::optional<std::int64_t> idFromValue(const Json& value);

// Asks the hosting browser; the handler gets the reply's value on the
// connection's reader thread, or nothing (also on a global queue) when the
// process is not hosted or the connection ends first.
void ask(std::string_view request, Json fields, std::function<void(const Json* value)> handler);

// Asks for an object of the browser (window, tab, page, item): the handler
// gets it, or nothing when the reply names none.
template <class Object>
void askForObject(std::string_view request, Json fields,
                  std::function<void(std::optional<Object>)> handler)
{
    ask(request, std::move(fields), [handler = std::move(handler)](const Json* value) {
        if (!handler) {
            return;
        }
        const auto id = value ? idFromValue(*value) : std::nullopt;
        handler(id ? std::optional<Object>(Object(*id)) : std::nullopt);
    });
}

// Tells the hosting browser; dropped when the process is not hosted.
void tell(std::string_view command, Json fields = Json::object());

} // namespace platform::safari_host
