/*
 * Shows one extension's settings window and lets tests drive it through a control socket. The
 * constructor builds the widgets, listens on a socket named after the process id, and presents the
 * window. Closing, by the window manager or by the close command, only calls m_closed, and the
 * window itself is destroyed with the object. A flip of the switch, by a click or by the toggle
 * command, runs switchFlipped. That stores the state under the browser's lock and then tells the
 * open browser windows to apply it, or flips the switch back when storing fails.
 */
#include "browser-host/PreferencesWindow.h"

#include "browser-host/BrowserFiles.h"
#include "browser-host/BrowserText.h"
#include "browser-host/ExtensionStates.h"
#include "browser-host/ScreenRectangle.h"
#include "browser-host/WindowLoop.h"
#include "browser-host/WindowNotifier.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <unistd.h>

namespace qm {
namespace {

// A single logger, created on first use and shared by every preferences window in the process.
const platform::Logger& preferencesLog()
{
    static const platform::Logger log("browser");
    return log;
}

// The width the window asks for; its height follows its content.
constexpr int kWindowWidth = 460;
constexpr int kMargin = 18;

// What the extension does, in the theme's text colour softened toward its
// background: still 4.5:1 on it in the light and the dark theme, where the
// theme's dimmed labels are not (3.15:1 in the light one).
constexpr const char* kSummaryStyle = R"(
.extension-summary { color: mix(@theme_fg_color, @theme_bg_color, 0.3); }
)";

} // namespace

std::filesystem::path preferencesControlSocket(int pid)
{
    // Each process gets its own name: with pid 4242 the file name is the prefix followed by
    // 4242.sock.
    return controlSocketDirectory() /
           (std::string(kPreferencesSocketPrefix) + std::to_string(pid) + ".sock");
}

PreferencesWindow::PreferencesWindow(KnownExtension extension,
                                     std::optional<platform::toolbar_protocol::Rectangle> centredOn,
                                     std::function<void()> closed)
    : m_extension(std::move(extension))
    , m_centredOn(centredOn)
    , m_closed(std::move(closed))
{
    // The widgets come first, so the socket's callbacks find m_switch and m_window already set.
    buildWidgets();
    std::string why;
    m_control = ControlSocket::listen(
        preferencesControlSocket(getpid()),
        [this](const Json& command, ControlSocket::Reply reply) {
            handleControlCommand(command, std::move(reply));
        },
        &why);
    // Without a socket the window still works; only the test commands are lost.
    if (!m_control) {
        preferencesLog().error("The preferences window has no control socket: " + why);
    }
    gtk_window_present(GTK_WINDOW(m_window));
}

PreferencesWindow::~PreferencesWindow()
{
    // The socket goes first so that no command reaches a window being torn down; the disconnects
    // keep signals raised while the window is destroyed from calling into this object.
    m_control.reset();
    g_signal_handlers_disconnect_by_data(m_switch, this);
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_window_destroy(GTK_WINDOW(m_window));
}

void PreferencesWindow::buildWidgets()
{
    GtkCssProvider* style = gtk_css_provider_new();
    // The provider applies to the whole display and is added each time a window is built; the
    // display keeps its own reference, so this one is dropped.
    gtk_css_provider_load_from_data(style, kSummaryStyle, -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(style),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(style);

    m_window = gtk_window_new();
    const std::string displayName = browserText(m_extension.displayName);
    gtk_window_set_title(GTK_WINDOW(m_window), displayName.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), kWindowWidth, -1);
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
    if (m_centredOn) {
        // Once the window has its size on the screen.
        g_signal_connect_swapped(m_window, "map", G_CALLBACK(+[](PreferencesWindow* window) {
                                     centreWindowOn(window->m_window, *window->m_centredOn);
                                 }),
                                 this);
    }
    // Returning TRUE stops GTK from destroying the window itself; the closed callback runs
    // instead, and the destructor does the destroying.
    g_signal_connect_swapped(m_window, "close-request", G_CALLBACK(+[](PreferencesWindow* window) {
                                 window->m_closed();
                                 return TRUE;
                             }),
                             this);

    GtkWidget* names = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget* name = gtk_label_new(displayName.c_str());
    gtk_widget_add_css_class(name, "heading");
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    m_summary = gtk_label_new(browserText(m_extension.summary).c_str());
    gtk_widget_add_css_class(m_summary, "extension-summary");
    gtk_label_set_xalign(GTK_LABEL(m_summary), 0);
    gtk_label_set_wrap(GTK_LABEL(m_summary), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(m_summary), 40);
    gtk_box_append(GTK_BOX(names), name);
    gtk_box_append(GTK_BOX(names), m_summary);
    gtk_widget_set_hexpand(names, TRUE);

    m_switch = gtk_switch_new();
    // Set before notify::active is connected, so showing the stored state does not store it again.
    gtk_switch_set_active(GTK_SWITCH(m_switch), storedEnabled());
    gtk_widget_set_valign(m_switch, GTK_ALIGN_CENTER);
    std::string enable = browserText("Enable %@");
    // Fills the first %@ of the translated text with the extension's name; a translation without
    // one is used as it is.
    if (const auto at = enable.find("%@"); at != std::string::npos) {
        enable.replace(at, 2, displayName);
    }
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_switch), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   enable.c_str(), -1);
    g_signal_connect_swapped(
        m_switch, "notify::active",
        G_CALLBACK(+[](PreferencesWindow* window) { window->switchFlipped(); }), this);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    // Applies the same margin to all four sides of the row.
    for (auto* margin : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom,
                         gtk_widget_set_margin_start, gtk_widget_set_margin_end}) {
        margin(row, kMargin);
    }
    gtk_box_append(GTK_BOX(row), names);
    gtk_box_append(GTK_BOX(row), m_switch);
    gtk_window_set_child(GTK_WINDOW(m_window), row);
}

bool PreferencesWindow::storedEnabled() const
{
    return ExtensionStates(browser_files::extensionStatesFile()).isEnabled(m_extension.identifier);
}

void PreferencesWindow::switchFlipped()
{
    if (m_reverting) {
        return;
    }
    const bool enabled = gtk_switch_get_active(GTK_SWITCH(m_switch));
    // The state is stored before any window hears of it, and a failure is only logged, never shown
    // in the window.
    if (const auto failure = storeExtensionEnabled(m_extension.identifier, enabled)) {
        preferencesLog().error(failure->message);
        // Putting the switch back fires this handler again at once; the flag makes that call
        // return, so the old state is not stored a second time.
        m_reverting = true;
        gtk_switch_set_active(GTK_SWITCH(m_switch), !enabled);
        m_reverting = false;
        return;
    }
    // As the enable and disable commands do: the open windows have applied
    // the change when this returns (a window that hangs costs at most 5 s).
    tellWindowsToApply();
}

void PreferencesWindow::handleControlCommand(const Json& command, ControlSocket::Reply reply)
{
    const auto name = command["command"].get<std::string>();
    if (name == "toggle") {
        // Setting the switch emits notify::active synchronously, so a toggle stores and applies
        // the change just as a click does before the reply below reads the switch.
        gtk_switch_set_active(GTK_SWITCH(m_switch), !gtk_switch_get_active(GTK_SWITCH(m_switch)));
    }
    if (name == "state" || name == "toggle") {
        // stored is read back from the file, so the reply shows whether the flip was saved; after
        // a failed store, enabled has already been put back.
        reply(Json{{"identifier", m_extension.identifier},
                   {"enabled", static_cast<bool>(gtk_switch_get_active(GTK_SWITCH(m_switch)))},
                   {"stored", storedEnabled()}});
        return;
    }
    if (name == "window") {
        reply(Json{{"title", gtk_window_get_title(GTK_WINDOW(m_window))},
                   {"rightToLeft", gtk_widget_get_direction(m_window) == GTK_TEXT_DIR_RTL},
                   {"rect", windowScreenRectangleJson(m_window)},
                   {"summaryRect", platform::toolbar_protocol::jsonFromRectangle(
                                       widgetScreenRectangle(m_summary))}});
        return;
    }
    if (name == "close") {
        reply(Json{{"ok", true}});
        // The reply goes out first, and m_closed runs later from the main loop, once this handler
        // has returned.
        g_idle_add_once([](gpointer self) { static_cast<PreferencesWindow*>(self)->m_closed(); },
                        this);
        return;
    }
    // Any other name gets an error object, so every command gets a reply.
    reply(Json{{"error", "unknown command " + name}});
}

int runPreferencesWindow(const KnownExtension& extension,
                         const std::optional<platform::toolbar_protocol::Rectangle>& centredOn)
{
    // The factory receives the closed callback to hand to the window, and returns the window as a
    // shared pointer to runWindowUntilClosed.
    return runWindowUntilClosed("the preferences window", [&](std::function<void()> closed) {
        return std::make_shared<PreferencesWindow>(extension, centredOn, std::move(closed));
    });
}

} // namespace qm
