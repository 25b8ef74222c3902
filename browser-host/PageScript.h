#pragma once

#include "browser-host/KnownExtension.h"
#include "platform/safari/ToolbarProtocol.h"

#include <optional>
#include <string>
#include <string_view>
#include <webkit/webkit.h>

namespace qm {

using platform::toolbar_protocol::Json;

// The isolated script world of the toolbar extensions' page scripts, and the
// name of the message handler that lives only in it: page to extension is
// window.webkit.messageHandlers.quillmere.postMessage({name, userInfo}).
inline constexpr const char* kPageScriptWorld = "quillmere";
// The event the page script hears for a message of the extension; its detail
// is {name, userInfo}.
inline constexpr const char* kPageMessageEvent = "quillmere-message";

// The extension's page script (among the resources), injected into every
// frame at document end in the isolated world. False when it has none.
bool addPageScript(WebKitUserContentManager* manager, const KnownExtension& extension);

struct PageMessage {
    std::string name;
    Json userInfo; // an object
};

// A message the page script posted, as JSON: {name: string, userInfo: object
// or absent}; none for anything else.
std::optional<PageMessage> parsePageMessage(std::string_view json);

// Dispatches the extension's message to the page script, in its world.
std::string pageMessageDispatchScript(const std::string& name, const Json& userInfo);

// {matches, displayed}: how many elements match the selector, and how many
// of those are displayed.
std::string displayedMatchesScript(const std::string& selector);
// Clicks the first element that matches; whether there was one.
std::string syntheticClickScript(const std::string& selector);

} // namespace qm
