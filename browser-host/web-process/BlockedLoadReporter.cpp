// The browser window's module in each web process: relays every load a
// content blocker prevented to the view. Built without sanitizers, since the
// web process is not.

#include "BlockedLoadMessage.h"

#include <webkit/webkit-web-process-extension.h>

namespace {

void consoleMessageSent(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer)
{
    if (webkit_console_message_get_source(message) != WEBKIT_CONSOLE_MESSAGE_SOURCE_OTHER ||
        webkit_console_message_get_level(message) != WEBKIT_CONSOLE_MESSAGE_LEVEL_INFO) {
        return;
    }
    const char* text = webkit_console_message_get_text(message);
    const auto blocked = qm::parseBlockedLoadMessage(text ? text : "");
    if (!blocked) {
        return;
    }
    WebKitUserMessage* report =
        webkit_user_message_new(qm::kBlockedLoadMessageName,
                                g_variant_new("(ss)", blocked->page.c_str(), blocked->url.c_str()));
    webkit_web_page_send_message_to_view(page, report, nullptr, nullptr, nullptr);
}

void pageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "console-message-sent", G_CALLBACK(consoleMessageSent), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void
webkit_web_process_extension_initialize(WebKitWebProcessExtension* extension)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
}
