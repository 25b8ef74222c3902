/*
 * Connects a toolbar extension's page script to the browser. It injects the script from the
 * resources into an isolated world, parses the messages that script posts, and builds JavaScript
 * source for sending a message to the page, counting the displayed matches of a selector, and
 * clicking one. Every value placed into generated source passes through literal, so names,
 * selectors and user info enter the script as JSON-encoded literals and never as raw text.
 */
#include "browser-host/PageScript.h"

#include "platform/Bundle.h"
#include "platform/FileContents.h"

namespace qm {

namespace {

// A JSON value is a JavaScript expression; ASCII only keeps line separators out.
std::string literal(const Json& value)
{
    // An indent of -1 keeps the output on one line, and the replace handler turns invalid UTF-8
    // into U+FFFD instead of throwing.
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

} // namespace

bool addPageScript(WebKitUserContentManager* manager, const KnownExtension& extension)
{
    // Having no page script is not an error; it gives false, as an unreadable file does.
    if (extension.pageScript.empty()) {
        return false;
    }
    const auto file = platform::Bundle::resourceDirectory() / extension.pageScript;
    const auto source = platform::readFileText(file, platform::kMaxSmallFileSize);
    if (!source) {
        return false;
    }
    // The two null pointers are the allow and block lists, so the script runs on every URL.
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source->c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kPageScriptWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager holds its own reference, so this one is dropped at once.
    webkit_user_script_unref(script);
    return true;
}

std::optional<PageMessage> parsePageMessage(std::string_view json)
{
    const auto message = Json::parse(json, nullptr, false);
    if (!message.is_object()) {
        return std::nullopt;
    }
    const auto name = message.find("name");
    if (name == message.end() || !name->is_string()) {
        return std::nullopt;
    }
    const auto userInfo = message.find("userInfo");
    // userInfo may be missing, null or an object; any other type rejects the whole message, and a
    // missing or null value becomes an empty object.
    if (userInfo != message.end() && !userInfo->is_object() && !userInfo->is_null()) {
        return std::nullopt;
    }
    return PageMessage{name->get<std::string>(), userInfo != message.end() && userInfo->is_object()
                                                     ? *userInfo
                                                     : Json::object()};
}

std::string pageMessageDispatchScript(const std::string& name, const Json& userInfo)
{
    // For the name "ping" and {} this gives document.dispatchEvent(new
    // CustomEvent("quillmere-message", {detail: {name: "ping", userInfo: {}}}));
    return "document.dispatchEvent(new CustomEvent(" + literal(kPageMessageEvent) +
           ", {detail: {name: " + literal(name) + ", userInfo: " + literal(userInfo) + "}}));";
}

std::string displayedMatchesScript(const std::string& selector)
{
    // An element counts as displayed only when its computed display and visibility allow it and it
    // has at least one layout box; the arrow function's result is the object itself.
    return "(() => { const all = Array.from(document.querySelectorAll(" + literal(selector) +
           ")); return {matches: all.length, displayed: all.filter(element => {"
           " const style = getComputedStyle(element);"
           " return style.display !== 'none' && style.visibility !== 'hidden' &&"
           " element.getClientRects().length > 0; }).length}; })()";
}

std::string syntheticClickScript(const std::string& selector)
{
    return "(() => { const element = document.querySelector(" + literal(selector) +
           "); if (!element) { return false; } element.click(); return true; })()";
}

} // namespace qm
