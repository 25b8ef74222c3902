/*
 * Builds one GTK window around a WebKit view. The constructor sets up a network session under the
 * browser directory, a web context that loads the web-process extensions, and a user content
 * manager that carries the page script and the content blocker applier; it then builds the widgets
 * and opens a control socket. Load events drive loadChanged, which flushes blocked-load reports,
 * tells the toolbar extension hosts about navigation, updates the address and answers load
 * waiters. Blocked loads arrive as user messages and are batched on a timer before they go to
 * every extension host. Asynchronous callbacks check a weak copy of m_alive before they touch the
 * window.
 */
#include "browser-host/BrowserWindow.h"

#include "browser-host/BrowserFiles.h"
#include "browser-host/BrowserText.h"
#include "browser-host/ExtensionRequest.h"
#include "browser-host/ExtensionStates.h"
#include "browser-host/KnownExtension.h"
#include "browser-host/PageScript.h"
#include "browser-host/ScreenRectangle.h"
#include "browser-host/WindowNotifier.h"
#include "browser-host/web-process/BlockedLoadMessage.h"
#include "platform/Bundle.h"
#include "platform/GlobalQueue.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Subprocess.h"
#include "platform/safari/BrowserHostClient.h"

#include <algorithm>
#include <unistd.h>

namespace qm {

namespace {

using namespace platform::toolbar_protocol;
using Clock = std::chrono::steady_clock;

// A timer flush waits until at least this long after the previous batch was sent.
constexpr auto kBlockedBatchInterval = std::chrono::milliseconds(100);
// A batch of blocked loads stays well under the frame limit; more go in the next frame.
constexpr std::size_t kBlockedBatchBytes = kMaxFrameBytes / 2;
// As in the browsers people know: F5 and Control-R reload the page.
constexpr const char* kReloadShortcuts = "F5|<Control>r";
constexpr const char* kAddressShortcut = "<Control>l";

// A function-local static, so the logger is built on first use and then shared by every call.
const platform::Logger& windowLog()
{
    static const platform::Logger log("browser");
    return log;
}

// Loaded into a provider that applies to the whole display, at application priority.
constexpr const char* kToolbarStyle = R"(
.toolbar-badge {
  background-color: #d93025; color: white; border-radius: 7px;
  font-size: 9px; font-weight: bold; min-width: 8px; min-height: 13px; padding: 0 3px;
}
.toolbar-extension { padding: 2px 4px; }
)";

std::string withScheme(const std::string& address)
{
    if (address.find("://") != std::string::npos || address.starts_with("about:") ||
        address.starts_with("data:")) {
        return address;
    }
    return "http://" + address;
}

// The translated title serves as both the tooltip and the accessible label, so screen readers read
// the same word the pointer shows.
GtkWidget* iconButton(const char* icon, const char* title)
{
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    const std::string text = browserText(title);
    gtk_widget_set_tooltip_text(button, text.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   text.c_str(), -1);
    return button;
}

// The window's title: the page's, then ours.
std::string windowTitle(const char* pageTitle)
{
    // A null or empty page title leaves only the browser's own name; otherwise the page's title
    // comes first, joined by a dash.
    const std::string ours = browserText(kBrowserName);
    return pageTitle && *pageTitle ? std::string(pageTitle) + " — " + ours : ours;
}

} // namespace

BrowserWindow::BrowserWindow(const BrowseOptions& options, std::function<void()> closed)
    : m_closed(std::move(closed))
    , m_answerTimeout(extensionTimeout())
{
    const auto browser = platform::browserDirectory();
    // Data and cache go in separate subdirectories of the browser directory; the destructor
    // releases the session.
    m_session = webkit_network_session_new((browser / "data").c_str(), (browser / "cache").c_str());
    if (options.proxy) {
        // The proxy URI applies to every request, and the null second argument means there is no
        // list of ignored hosts.
        WebKitNetworkProxySettings* proxy =
            webkit_network_proxy_settings_new(options.proxy->c_str(), nullptr);
        webkit_network_session_set_proxy_settings(m_session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                  proxy);
        webkit_network_proxy_settings_free(proxy);
    }
    m_context = webkit_web_context_new();
    webkit_web_context_set_web_process_extensions_directory(
        m_context, (platform::Bundle::libexecDirectory() / "web-process").c_str());

    m_contentManager = webkit_user_content_manager_new();
    // The handler is available only in the page-script world and takes that world's name. The
    // detailed signal name built below must carry the same name, or no message would reach
    // onScriptMessage.
    webkit_user_content_manager_register_script_message_handler(m_contentManager, kPageScriptWorld,
                                                                kPageScriptWorld);
    g_signal_connect(m_contentManager,
                     (std::string("script-message-received::") + kPageScriptWorld).c_str(),
                     G_CALLBACK(onScriptMessage), this);
    // Only Safari-style extensions get the page script, the same kind that updateToolbarExtensions
    // may host.
    for (const auto& extension : knownExtensions()) {
        if (extension.kind == ExtensionKind::safariExtension) {
            addPageScript(m_contentManager, extension);
        }
    }
    m_applier = std::make_unique<ContentBlockerApplier>(m_contentManager,
                                                        browser_files::compiledStoreDirectory());
    buildWidgets();

    std::string why;
    // The socket is named after this process's id. If it cannot be opened, the failure is only
    // logged and the window runs without a control socket.
    m_control = ControlSocket::listen(
        windowControlSocket(getpid()),
        [this](const Json& command, ControlSocket::Reply reply) {
            handleControlCommand(command, std::move(reply));
        },
        &why);
    if (!m_control) {
        windowLog().error("The browser window has no control socket: " + why);
    }

    // The first page loads once the stored lists are in place.
    const auto address = options.url;
    // The window is shown and the extensions validated only after the applier has put the stored
    // lists in force, so the first page loads with them. The address is captured by value because
    // options may be gone by then.
    applyStoredState([this, address] {
        gtk_window_present(GTK_WINDOW(m_window));
        validateAll();
        // The keyboard starts on the page, or on the address to type one.
        if (address) {
            load(*address);
            gtk_widget_grab_focus(GTK_WIDGET(m_view));
        } else {
            gtk_widget_grab_focus(m_address);
        }
    });
}

// Order matters here. The control socket closes first, so no command arrives during teardown, and
// resetting m_alive makes pending evaluation callbacks skip their work. Timers go before the state
// they touch, and the extension hosts and the applier go before the window and the content
// manager. Signal handlers are disconnected so GTK does not call back into this object while it is
// half destroyed.
BrowserWindow::~BrowserWindow()
{
    m_control.reset();
    m_alive.reset();
    if (m_blockedFlushSource) {
        g_source_remove(m_blockedFlushSource);
    }
    for (auto& waiter : m_loadWaiters) {
        g_source_remove(waiter.timeoutSource);
    }
    m_extensions.clear();
    m_applier.reset();
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_window_destroy(GTK_WINDOW(m_window));
    }
    g_signal_handlers_disconnect_by_data(m_contentManager, this);
    g_object_unref(m_contentManager);
    g_object_unref(m_context);
    g_object_unref(m_session);
}

void BrowserWindow::buildWidgets()
{
    // Attaching the provider to the display adds the display's own reference, so the local
    // reference is dropped at once.
    GtkCssProvider* style = gtk_css_provider_new();
    gtk_css_provider_load_from_data(style, kToolbarStyle, -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(style),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(style);

    m_window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(m_window), windowTitle(nullptr).c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), 1024, 720);
    // Closing only calls m_closed and returns TRUE, which stops GTK's default close; what happens
    // to the window is up to the owner.
    g_signal_connect_swapped(m_window, "close-request", G_CALLBACK(+[](BrowserWindow* window) {
                                 window->m_closed();
                                 return TRUE;
                             }),
                             this);
    // The handler fires on every change of is-active, but only becoming active triggers
    // revalidation.
    g_signal_connect_swapped(m_window, "notify::is-active", G_CALLBACK(+[](BrowserWindow* window) {
                                 if (gtk_window_is_active(GTK_WINDOW(window->m_window))) {
                                     window->validateOnActivation();
                                 }
                             }),
                             this);

    m_back = iconButton("go-previous-symbolic", "Back");
    m_forward = iconButton("go-next-symbolic", "Forward");
    GtkWidget* reload = iconButton("view-refresh-symbolic", "Reload");
    m_address = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(m_address), browserText("Enter an address").c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_address), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   browserText("Address").c_str(), -1);
    gtk_widget_set_hexpand(m_address, TRUE);

    m_toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // Loops over the two sides to give the toolbar a 6-pixel margin at both the start and the end.
    for (const int side : {0, 1}) {
        (side ? gtk_widget_set_margin_end : gtk_widget_set_margin_start)(m_toolbar, 6);
    }
    gtk_widget_set_margin_top(m_toolbar, 6);
    gtk_widget_set_margin_bottom(m_toolbar, 6);
    for (GtkWidget* widget : {m_back, m_forward, reload, m_address}) {
        gtk_box_append(GTK_BOX(m_toolbar), widget);
    }

    // The session, context and content manager are all passed as construction properties of the
    // view.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", m_session,
                                          "web-context", m_context, "user-content-manager",
                                          m_contentManager, nullptr));
    gtk_widget_set_vexpand(GTK_WIDGET(m_view), TRUE);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(column), m_toolbar);
    gtk_box_append(GTK_BOX(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    gtk_box_append(GTK_BOX(column), GTK_WIDGET(m_view));
    gtk_window_set_child(GTK_WINDOW(m_window), column);

    // Swapped connections pass the view as the first argument, so WebKit's navigation functions
    // serve directly as the handlers.
    g_signal_connect_swapped(m_back, "clicked", G_CALLBACK(webkit_web_view_go_back), m_view);
    g_signal_connect_swapped(m_forward, "clicked", G_CALLBACK(webkit_web_view_go_forward), m_view);
    g_signal_connect_swapped(reload, "clicked", G_CALLBACK(webkit_web_view_reload), m_view);
    addKeyboardShortcuts();
    g_signal_connect_swapped(m_address, "activate", G_CALLBACK(+[](BrowserWindow* window) {
                                 window->load(
                                     gtk_editable_get_text(GTK_EDITABLE(window->m_address)));
                             }),
                             this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(m_view, "user-message-received", G_CALLBACK(onUserMessage), this);
    g_signal_connect_swapped(
        m_view, "notify::title", G_CALLBACK(+[](BrowserWindow* window) {
            gtk_window_set_title(GTK_WINDOW(window->m_window),
                                 windowTitle(webkit_web_view_get_title(window->m_view)).c_str());
        }),
        this);
    // Back and forward start disabled; loadChanged enables them from the view's history.
    gtk_widget_set_sensitive(m_back, FALSE);
    gtk_widget_set_sensitive(m_forward, FALSE);
}

void BrowserWindow::addKeyboardShortcuts()
{
    GtkEventController* controller = gtk_shortcut_controller_new();
    // Global scope makes the shortcuts fire wherever the focus is in the window.
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(controller),
                                      GTK_SHORTCUT_SCOPE_GLOBAL);
    // The action holds the raw view pointer and has no destroy notify, because it owns nothing.
    GtkShortcutAction* reload = gtk_callback_action_new(
        +[](GtkWidget*, GVariant*, gpointer view) {
            webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
            return gboolean(TRUE);
        },
        m_view, nullptr);
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(controller),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string(kReloadShortcuts), reload));
    GtkShortcutAction* address = gtk_callback_action_new(
        +[](GtkWidget*, GVariant*, gpointer entry) {
            gtk_widget_grab_focus(GTK_WIDGET(entry));
            // Selecting from 0 to -1 covers the whole text, so typing replaces the current
            // address.
            gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
            return gboolean(TRUE);
        },
        m_address, nullptr);
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(controller),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string(kAddressShortcut), address));
    gtk_widget_add_controller(m_window, controller);
}

void BrowserWindow::applyStoredState(std::function<void()> done)
{
    // The toolbar buttons match the stored states at once, while done waits until the applier has
    // finished.
    updateToolbarExtensions();
    m_applier->apply(std::move(done));
}

// Reconciles the toolbar with the stored states. A Safari-style extension is hosted only while it
// is enabled and its helper executable exists; it is removed when either condition stops holding,
// and left alone otherwise. Items are numbered from 4 in knownExtensions order, counting every
// Safari-style extension whether hosted or not. With three such extensions the numbers are 4, 5
// and 6, whichever of them are enabled.
void BrowserWindow::updateToolbarExtensions()
{
    const ExtensionStates states(browser_files::extensionStatesFile());
    std::int64_t nextItem = 4;
    for (const auto& extension : knownExtensions()) {
        if (extension.kind != ExtensionKind::safariExtension) {
            continue;
        }
        const std::int64_t item = nextItem++;
        const auto present =
            std::find_if(m_extensions.begin(), m_extensions.end(), [&](const auto& hosted) {
                return hosted.host->extension().identifier == extension.identifier;
            });
        std::error_code error;
        const bool wanted =
            states.isEnabled(extension.identifier) &&
            std::filesystem::exists(platform::Bundle::helperExecutable(extension.executableName),
                                    error);
        if (!wanted && present != m_extensions.end()) {
            gtk_box_remove(GTK_BOX(m_toolbar), present->button->widget());
            m_extensions.erase(present);
        } else if (wanted && present == m_extensions.end()) {
            ToolbarExtension hosted;
            hosted.button = std::make_unique<ToolbarButton>(browserText(extension.displayName));
            hosted.host = std::make_unique<ToolbarExtensionHost>(extension, item, *this,
                                                                 *hosted.button, m_answerTimeout);
            // Only the window is passed as data, so the handler finds its host by comparing button
            // widgets.
            g_signal_connect(hosted.button->widget(), "clicked",
                             G_CALLBACK(+[](GtkWidget* button, BrowserWindow* window) {
                                 for (auto& candidate : window->m_extensions) {
                                     if (candidate.button->widget() == button) {
                                         candidate.host->click(window->popoverAnchor(button));
                                     }
                                 }
                             }),
                             this);
            gtk_box_append(GTK_BOX(m_toolbar), hosted.button->widget());
            m_extensions.push_back(std::move(hosted));
            // A button added while the window is visible is validated at once; before the first
            // showing, validateAll in the constructor's callback does it.
            if (gtk_widget_get_visible(m_window)) {
                m_extensions.back().host->validate();
            }
        }
    }
}

void BrowserWindow::load(const std::string& address)
{
    // The entry shows the address with its scheme added before the load starts.
    const auto uri = withScheme(address);
    gtk_editable_set_text(GTK_EDITABLE(m_address), uri.c_str());
    webkit_web_view_load_uri(m_view, uri.c_str());
}

std::optional<std::string> BrowserWindow::currentPageUrl() const
{
    const char* uri = webkit_web_view_get_uri(m_view);
    // A null or empty URI and about:blank all count as no page, so callers report null instead of
    // a URL.
    if (!uri || !*uri || std::string_view(uri) == "about:blank") {
        return std::nullopt;
    }
    return std::string(uri);
}

void BrowserWindow::validateOnActivation()
{
    for (auto& hosted : m_extensions) {
        if (!hosted.host->popoverShown()) {
            hosted.host->validate();
        }
    }
}

platform::toolbar_protocol::PopoverAnchor BrowserWindow::popoverAnchor(GtkWidget* button) const
{
    return {widgetScreenRectangle(button), widgetScreenRectangle(m_window)};
}

void BrowserWindow::validateAll()
{
    for (auto& hosted : m_extensions) {
        hosted.host->validate();
    }
}

Json BrowserWindow::pageProperties() const
{
    const auto url = currentPageUrl();
    const char* title = webkit_web_view_get_title(m_view);
    // The url is JSON null when there is no page. active is always true, since this window holds
    // the only view.
    return Json{
        {"url", url ? Json(*url) : Json()}, {"title", title ? title : ""}, {"active", true}};
}

void BrowserWindow::reloadContentBlocker(const std::string& identifier,
                                         std::function<void(Json error)> done)
{
    // The child stores the new list and tells every window, this one too,
    // to apply it; the loop stays free to do so while the global queue waits.
    struct Answer {
        std::weak_ptr<int> alive;
        std::function<void(Json)> done;
        Json error;
    };
    // The helper runs on the global queue. Its answer then moves back to the main loop through
    // g_idle_add_once, inside a heap-allocated Answer that the idle callback takes ownership of.
    platform::globalQueue().async([alive = m_alive, done = std::move(done), identifier]() mutable {
        namespace host = platform::browser_host;
        const auto result = host::parseAnswer(platform::runSubprocess(
            {platform::Bundle::helperExecutable(host::kExecutableName).string(),
             std::string(host::kReloadContentBlocker), identifier}));
        auto answer = std::make_unique<Answer>(Answer{std::move(alive), std::move(done), Json()});
        // done gets a null Json on success, or an object of the form {domain, code, message} when
        // the run fails.
        if (result.error) {
            answer->error = Json{{"domain", result.error->domain},
                                 {"code", result.error->code},
                                 {"message", result.error->message}};
        } else if (result.word != host::kAnswerOK) {
            // Any answer word other than OK becomes a browserFailed error that carries that word.
            const auto error = host::makeError(host::ErrorCode::browserFailed,
                                               "Unexpected answer: " + result.word);
            answer->error =
                Json{{"domain", error.domain}, {"code", error.code}, {"message", error.message}};
        }
        g_idle_add_once(
            [](gpointer data) {
                // The Answer is freed whether or not done runs, and done runs only while the weak
                // reference has not expired.
                const std::unique_ptr<Answer> owned(static_cast<Answer*>(data));
                if (!owned->alive.expired()) {
                    owned->done(std::move(owned->error));
                }
            },
            answer.release());
    });
}

void BrowserWindow::dispatchMessageToPage(const std::string& name, const Json& userInfo)
{
    // No callback is passed, so the script's result is discarded.
    evaluate(pageMessageDispatchScript(name, userInfo), kPageScriptWorld, nullptr);
}

void BrowserWindow::reloadPage()
{
    // The stored lists may be newer than the applied ones (a notice to apply
    // them that comes late, or not at all): the page reloads once they are
    // in force. The applier answers only while this window lives.
    m_applier->apply([this] { webkit_web_view_reload(m_view); });
}

void BrowserWindow::toolbarItemsNeedUpdate()
{
    validateAll();
}

void BrowserWindow::onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer self)
{
    auto* window = static_cast<BrowserWindow*>(self);
    // A value that does not serialize is handed on as empty text and is then dropped by the check
    // below.
    char* text = jsc_value_to_json(value, 0);
    const auto message = parsePageMessage(text ? text : "");
    g_free(text);
    if (!message) {
        windowLog().error("Dropped a page-script message that is not {name, userInfo}");
        return;
    }
    // Each well-formed message goes to every hosted extension.
    for (auto& hosted : window->m_extensions) {
        hosted.host->pageMessage(message->name, message->userInfo);
    }
}

gboolean BrowserWindow::onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self)
{
    // Returning FALSE leaves messages with other names to other handlers. A blocked-load message
    // with the wrong parameters is still claimed and ignored.
    if (std::string_view(webkit_user_message_get_name(message)) != kBlockedLoadMessageName) {
        return FALSE;
    }
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) {
        return TRUE;
    }
    const char* page = nullptr;
    const char* url = nullptr;
    // The &s format borrows the strings from the variant; they are copied into std::string at the
    // call below.
    g_variant_get(parameters, "(&s&s)", &page, &url);
    static_cast<BrowserWindow*>(self)->blockedLoadReported(page, url);
    return TRUE;
}

void BrowserWindow::blockedLoadReported(const std::string& page, const std::string& url)
{
    // Late reports of a page the view has left belong to nobody.
    if (currentPageUrl() != page) {
        return;
    }
    // Each URL is kept twice: once in the full list for the page, and once in the batch still to
    // be sent.
    m_blockedOnPage.push_back(url);
    m_blockedBatch.push_back(url);
    // A pending timer will send this URL as well, so only the first report of a batch arms a
    // timer.
    if (m_blockedFlushSource) {
        return;
    }
    // The timer waits out what remains of the interval since the last batch. If the last batch
    // went 30 ms ago, the wait is 70 ms; after 100 ms or more, it is 0. Rounding up keeps the wait
    // from falling short of the interval.
    const auto due = m_lastBlockedBatch + kBlockedBatchInterval;
    const auto wait = std::max(std::chrono::milliseconds(0),
                               std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()));
    m_blockedFlushSource = g_timeout_add_once(
        static_cast<guint>(wait.count()),
        [](gpointer self) {
            auto* window = static_cast<BrowserWindow*>(self);
            // The id is cleared first, so flushBlocked does not try to remove the source that is
            // currently running.
            window->m_blockedFlushSource = 0;
            window->flushBlocked();
        },
        this);
}

void BrowserWindow::flushBlocked()
{
    // This is also called directly when a load starts, so any pending timer is cancelled before
    // sending.
    if (m_blockedFlushSource) {
        g_source_remove(m_blockedFlushSource);
        m_blockedFlushSource = 0;
    }
    if (m_blockedBatch.empty()) {
        return;
    }
    // Records when this batch went out, which sets the earliest time for the next timer flush.
    m_lastBlockedBatch = Clock::now();
    const auto contentBlocker = std::string(platform::Bundle::kContentBlockerIdentifier);
    std::vector<std::string> frame;
    std::size_t bytes = 0;
    // Sends the current frame to every extension as reports from the content blocker, then starts
    // an empty frame.
    auto send = [&] {
        for (auto& hosted : m_extensions) {
            hosted.host->blocked(contentBlocker, frame);
        }
        frame.clear();
        bytes = 0;
    };
    for (auto& url : m_blockedBatch) {
        // A URL that would push the frame past the budget sends what has been gathered first. A
        // frame always takes at least one URL, so a URL longer than the budget goes alone. Each
        // URL is counted at its length plus 8.
        if (bytes + url.size() > kBlockedBatchBytes && !frame.empty()) {
            send();
        }
        bytes += url.size() + 8;
        frame.push_back(std::move(url));
    }
    // The batch is not empty at this point, so this final frame holds at least one URL.
    send();
    m_blockedBatch.clear();
}

void BrowserWindow::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self)
{
    static_cast<BrowserWindow*>(self)->loadChanged(event);
}

void BrowserWindow::loadChanged(WebKitLoadEvent event)
{
    // Back and forward follow the view's history on every load event.
    gtk_widget_set_sensitive(m_back, webkit_web_view_can_go_back(m_view));
    gtk_widget_set_sensitive(m_forward, webkit_web_view_can_go_forward(m_view));
    switch (event) {
    case WEBKIT_LOAD_STARTED: {
        m_loading = true;
        // What the old page blocked goes out before the extensions hear of the next one.
        flushBlocked();
        m_blockedOnPage.clear();
        const auto url = currentPageUrl();
        for (auto& hosted : m_extensions) {
            hosted.host->willNavigate(url);
        }
        break;
    }
    case WEBKIT_LOAD_COMMITTED:
        // The address shows the committed URL, which can differ from the one that was typed.
        if (const auto url = currentPageUrl()) {
            gtk_editable_set_text(GTK_EDITABLE(m_address), url->c_str());
        }
        // The extensions revalidate once the new page is committed.
        validateAll();
        break;
    case WEBKIT_LOAD_FINISHED:
        m_loading = false;
        // A load waiter is answered only when a load finishes; otherwise its timeout answers it.
        answerLoadWaiters();
        break;
    default:
        break;
    }
}

void BrowserWindow::answerLoadWaiters()
{
    // The waiters are moved out before any reply runs, so a reply that adds a new waiter is kept
    // for the next load instead of being answered now.
    auto waiters = std::move(m_loadWaiters);
    m_loadWaiters.clear();
    const auto url = currentPageUrl();
    for (auto& waiter : waiters) {
        // Each timeout is removed so it cannot answer the same waiter a second time.
        g_source_remove(waiter.timeoutSource);
        waiter.reply(Json{{"ok", true}, {"url", url ? Json(*url) : Json()}});
    }
}

void BrowserWindow::waitForLoad(ControlSocket::Reply reply, double timeoutSeconds)
{
    // The timeout is clamped to between 0 and 600 seconds, so 2.5 becomes a 2500 ms timer and a
    // negative value becomes 0 ms. The timer finds its waiter by its own source id.
    const auto source = g_timeout_add(
        static_cast<guint>(std::clamp(timeoutSeconds, 0.0, 600.0) * 1000),
        [](gpointer self) {
            auto& waiters = static_cast<BrowserWindow*>(self)->m_loadWaiters;
            const auto current = g_source_get_id(g_main_current_source());
            for (auto waiter = waiters.begin(); waiter != waiters.end(); ++waiter) {
                if (waiter->timeoutSource == current) {
                    // The reply is moved out and erased before it is called, so the vector is
                    // consistent if the reply reenters the window.
                    auto timedOut = std::move(waiter->reply);
                    waiters.erase(waiter);
                    timedOut(Json{{"error", "the page did not finish loading in time"}});
                    break;
                }
            }
            return G_SOURCE_REMOVE;
        },
        this);
    m_loadWaiters.push_back(LoadWaiter{std::move(reply), source});
}

// The result comes back as JSON. A failed run, a value that does not serialize, or text that is
// not valid JSON all give nullopt.
void BrowserWindow::evaluate(const std::string& script, const char* world,
                             std::function<void(std::optional<Json>)> done)
{
    struct Pending {
        std::weak_ptr<int> alive;
        std::function<void(std::optional<Json>)> done;
    };
    webkit_web_view_evaluate_javascript(
        m_view, script.c_str(), static_cast<gssize>(script.size()), world, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            // The callback owns the Pending again, and frees it on every path.
            const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
            std::optional<Json> answer;
            if (value) {
                char* text = jsc_value_to_json(value, 0);
                if (text) {
                    auto parsed = Json::parse(text, nullptr, false);
                    if (!parsed.is_discarded()) {
                        answer = std::move(parsed);
                    }
                }
                g_free(text);
                g_object_unref(value);
            }
            // Any error is discarded; the caller sees only nullopt.
            g_clear_error(&error);
            // done is skipped when it is empty or when the window is gone.
            if (pending->done && !pending->alive.expired()) {
                pending->done(std::move(answer));
            }
        },
        new Pending{m_alive, std::move(done)});
}

} // namespace qm
