/*
 * Answers the commands that arrive on the window's control socket, each with a JSON reply.
 * handleControlCommand looks up the command's name in a fixed table and calls the member for it.
 * Some members answer at once from the window's widgets, the hosted toolbar extensions or the
 * blocked loads recorded for the page. Others pass the reply on, to a load wait, an extension's
 * popover, a page script or a stored-state apply, and that code answers later. Commands that name
 * an extension find it through toolbarExtension, which falls back to the bundle's own toolbar
 * identifier.
 */
#include "browser-host/BrowserWindow.h"
#include "browser-host/PageScript.h"
#include "browser-host/ScreenRectangle.h"
#include "platform/Bundle.h"

#include <map>

// The window's control commands (ControlSocket.h), one member each.

namespace qm {

namespace {

using namespace platform::toolbar_protocol;

// A command's text field; none when it is missing or not text.
std::optional<std::string> textField(const Json& command, const char* key)
{
    // A field that exists but holds a number, null or an object counts as missing, so each caller
    // answers with its own "needs a" error.
    const auto field = command.find(key);
    return field != command.end() && field->is_string() ? std::optional(field->get<std::string>())
                                                        : std::nullopt;
}

// How long a load may take: the command's "timeout" seconds, else 30.
// How long a load is waited for unless the command says: a first load starts
// the web engine's processes, which a busy machine can take long over.
constexpr double kDefaultLoadSeconds = 100;

double loadTimeout(const Json& command)
{
    // Any number is taken as given, zero or negative included. A "timeout" that is a string or any
    // other non-number falls back to kDefaultLoadSeconds, the same as a missing one.
    const auto field = command.find("timeout");
    return field != command.end() && field->is_number() ? field->get<double>()
                                                        : kDefaultLoadSeconds;
}

Json error(const std::string& message)
{
    return Json{{"error", message}};
}

Json okWithValue(const std::optional<Json>& value, const char* silence)
{
    // Only an empty optional becomes the error. A value that is present is answered as ok, even
    // when it is JSON null.
    return value ? Json{{"ok", true}, {"value", *value}} : error(silence);
}

} // namespace

void BrowserWindow::handleControlCommand(const Json& command, ControlSocket::Reply reply)
{
    using Handler = void (BrowserWindow::*)(const Json&, ControlSocket::Reply);
    // The table is built once on the first call and reused. std::less<> lets find take the name
    // without a second copy. Several names share one member, and that member reads "command" again
    // to tell them apart.
    static const std::map<std::string, Handler, std::less<>> handlers{
        {"open", &BrowserWindow::controlOpen},
        {"reload", &BrowserWindow::controlReload},
        {"waitForLoad", &BrowserWindow::controlWaitForLoad},
        {"clickButton", &BrowserWindow::controlClickButton},
        {"toolbarState", &BrowserWindow::controlToolbarState},
        {"windowState", &BrowserWindow::controlWindowState},
        {"validate", &BrowserWindow::controlValidate},
        {std::string(kHookPopoverClick), &BrowserWindow::controlPopoverHook},
        {std::string(kHookPopoverSelect), &BrowserWindow::controlPopoverHook},
        {std::string(kHookPopoverState), &BrowserWindow::controlPopoverHook},
        {"isDisplayed", &BrowserWindow::controlPageScript},
        {"clickElement", &BrowserWindow::controlPageScript},
        {"blockedLoads", &BrowserWindow::controlBlockedLoads},
        {"apply", &BrowserWindow::controlApply},
        {"close", &BrowserWindow::controlClose},
    };
    // The command must hold a string "command" field, otherwise get throws. Names not in the table
    // get an error reply and nothing else runs.
    const auto name = command["command"].get<std::string>();
    const auto handler = handlers.find(name);
    if (handler == handlers.end()) {
        reply(error("unknown command " + name));
        return;
    }
    (this->*handler->second)(command, std::move(reply));
}

BrowserWindow::ToolbarExtension* BrowserWindow::toolbarExtension(const Json& command)
{
    // Without a text "extension" field, the bundle's toolbar extension is meant. The first hosted
    // extension with that identifier wins, and null means none is hosted.
    const auto identifier =
        textField(command, "extension").value_or(std::string(platform::Bundle::kToolbarIdentifier));
    for (auto& hosted : m_extensions) {
        if (hosted.host->extension().identifier == identifier) {
            return &hosted;
        }
    }
    return nullptr;
}

void BrowserWindow::controlOpen(const Json& command, ControlSocket::Reply reply)
{
    const auto url = textField(command, "url");
    if (!url) {
        reply(error("open needs a url"));
        return;
    }
    // The reply is handed to waitForLoad before load starts the navigation, so no answer is sent
    // here. A missing url is rejected before anything loads.
    waitForLoad(std::move(reply), loadTimeout(command));
    load(*url);
}

void BrowserWindow::controlReload(const Json& command, ControlSocket::Reply reply)
{
    // The reload reuses the waiter of open, with the same timeout rules.
    waitForLoad(std::move(reply), loadTimeout(command));
    webkit_web_view_reload(m_view);
}

void BrowserWindow::controlWaitForLoad(const Json& command, ControlSocket::Reply reply)
{
    // While a load is running, the reply waits for it. Otherwise the answer comes at once, with
    // the current url or null when there is none.
    if (m_loading) {
        waitForLoad(std::move(reply), loadTimeout(command));
        return;
    }
    const auto url = currentPageUrl();
    reply(Json{{"ok", true}, {"url", url ? Json(*url) : Json()}});
}

void BrowserWindow::controlClickButton(const Json& command, ControlSocket::Reply reply)
{
    auto* hosted = toolbarExtension(command);
    if (!hosted) {
        reply(error("no such toolbar extension"));
        return;
    }
    // One anchor serves both the click and the answer, so the reported button and window
    // rectangles are the ones the extension was given.
    const auto anchor = popoverAnchor(hosted->button->widget());
    hosted->host->click(anchor);
    reply(Json{{"ok", true},
               {"rect", jsonFromRectangle(anchor.button)},
               {"windowRect", jsonFromRectangle(anchor.window)}});
}

void BrowserWindow::controlToolbarState(const Json&, ControlSocket::Reply reply)
{
    // Items follow m_extensions' order. A missing image, badge or pid becomes JSON null rather
    // than leaving the key out.
    auto items = Json::array();
    for (const auto& hosted : m_extensions) {
        const auto& button = *hosted.button;
        const auto& host = *hosted.host;
        const auto pid = host.pid();
        items.push_back(Json{{"extension", host.extension().identifier},
                             {"item", host.itemId()},
                             {"image", button.imageName() ? Json(*button.imageName()) : Json()},
                             {"badge", button.badge() ? Json(*button.badge()) : Json()},
                             {"enabled", button.enabled()},
                             {"running", host.isRunning()},
                             {"pid", pid ? Json(*pid) : Json()},
                             {"restarts", host.restarts()},
                             {"popoverShown", host.popoverShown()},
                             {"rect", jsonFromRectangle(widgetScreenRectangle(button.widget()))}});
    }
    reply(Json{{"items", items}, {"window", windowScreenRectangleJson(m_window)}});
}

void BrowserWindow::controlWindowState(const Json&, ControlSocket::Reply reply)
{
    // A focus inside the address entry or the web view, a child widget included, maps to "address"
    // or "page", and any other widget to "other". With no focus at all, "focus" stays JSON null.
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(m_window));
    Json focused;
    if (focus) {
        if (focus == m_address || gtk_widget_is_ancestor(focus, m_address)) {
            focused = "address";
        } else if (focus == GTK_WIDGET(m_view) ||
                   gtk_widget_is_ancestor(focus, GTK_WIDGET(m_view))) {
            focused = "page";
        } else {
            focused = "other";
        }
    }
    // GTK may return null here, and a null char pointer cannot build a Json string, so empty
    // strings are sent instead.
    const char* placeholder = gtk_entry_get_placeholder_text(GTK_ENTRY(m_address));
    const char* application = g_get_application_name();
    reply(Json{{"title", gtk_window_get_title(GTK_WINDOW(m_window))},
               {"application", application ? application : ""},
               {"placeholder", placeholder ? placeholder : ""},
               {"rightToLeft", gtk_widget_get_direction(m_window) == GTK_TEXT_DIR_RTL},
               {"focus", focused}});
}

void BrowserWindow::controlValidate(const Json&, ControlSocket::Reply reply)
{
    // As when the window comes forward: every toolbar item is asked again.
    validateAll();
    // The reply comes after validateAll returns, not after any answers the items give.
    reply(Json{{"ok", true}});
}

void BrowserWindow::controlPopoverHook(const Json& command, ControlSocket::Reply reply)
{
    const auto name = command["command"].get<std::string>();
    auto* hosted = toolbarExtension(command);
    if (!hosted) {
        reply(error("no such toolbar extension"));
        return;
    }
    Json fields = Json::object();
    // The state hook needs only the extension. Click and select also need a text "control", and
    // select needs an integer "index" too. For example, "index": 2.5 or "2" is rejected.
    if (name != kHookPopoverState) {
        const auto control = textField(command, "control");
        if (!control) {
            reply(error(name + " needs a control"));
            return;
        }
        fields["control"] = *control;
    }
    if (name == kHookPopoverSelect) {
        const auto index = command.find("index");
        if (index == command.end() || !index->is_number_integer()) {
            reply(error(name + " needs an index"));
            return;
        }
        fields["index"] = *index;
    }
    // The reply is copied into the callback, and the answer is sent only when the extension's hook
    // calls back.
    hosted->host->popoverTestHook(name, fields, [reply](std::optional<Json> value) {
        reply(okWithValue(value, "the extension did not answer"));
    });
}

void BrowserWindow::controlPageScript(const Json& command, ControlSocket::Reply reply)
{
    const auto name = command["command"].get<std::string>();
    const auto selector = textField(command, "selector");
    if (!selector) {
        reply(error(name + " needs a selector"));
        return;
    }
    // Only two names map to this member, so any name other than "isDisplayed" means
    // "clickElement".
    const auto script =
        name == "isDisplayed" ? displayedMatchesScript(*selector) : syntheticClickScript(*selector);
    evaluate(script, nullptr, [reply](std::optional<Json> value) {
        reply(okWithValue(value, "the page did not answer"));
    });
}

void BrowserWindow::controlBlockedLoads(const Json&, ControlSocket::Reply reply)
{
    const auto url = currentPageUrl();
    // The recorded blocked urls go out with the current page's url, or null when there is none.
    reply(Json{{"page", url ? Json(*url) : Json()}, {"urls", m_blockedOnPage}});
}

void BrowserWindow::controlApply(const Json&, ControlSocket::Reply reply)
{
    // The reply waits until applyStoredState calls back.
    applyStoredState([reply] { reply(Json{{"ok", true}}); });
}

void BrowserWindow::controlClose(const Json&, ControlSocket::Reply reply)
{
    // The answer goes out first. m_closed is deferred to an idle callback, so it runs only after
    // this handler has returned to the loop. The window must still exist when that callback runs.
    reply(Json{{"ok", true}});
    g_idle_add_once([](gpointer self) { static_cast<BrowserWindow*>(self)->m_closed(); }, this);
}

} // namespace qm
