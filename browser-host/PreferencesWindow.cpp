#include "browser-host/PreferencesWindow.h"

#include "browser-host/BrowserCommands.h"
#include "browser-host/BrowserFiles.h"
#include "browser-host/ExtensionStates.h"
#include "browser-host/WindowLoop.h"
#include "browser-host/WindowNotifier.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <unistd.h>

namespace qm {
namespace {

const platform::Logger& preferencesLog()
{
    static const platform::Logger log("browser");
    return log;
}

std::string kindText(ExtensionKind kind)
{
    return kind == ExtensionKind::contentBlocker ? "Content Blocker" : "Safari Extension";
}

} // namespace

std::filesystem::path preferencesControlSocket(int pid)
{
    return platform::browserDirectory() / ("preferences-" + std::to_string(pid) + ".sock");
}

PreferencesWindow::PreferencesWindow(KnownExtension extension, std::function<void()> closed)
    : m_extension(std::move(extension))
    , m_closed(std::move(closed))
{
    buildWidgets();
    std::string why;
    m_control = ControlSocket::listen(
        preferencesControlSocket(getpid()),
        [this](const Json& command, ControlSocket::Reply reply) {
            handleControlCommand(command, std::move(reply));
        },
        &why);
    if (!m_control) {
        preferencesLog().error("The preferences window has no control socket: " + why);
    }
    gtk_window_present(GTK_WINDOW(m_window));
}

PreferencesWindow::~PreferencesWindow()
{
    m_control.reset();
    g_signal_handlers_disconnect_by_data(m_switch, this);
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_window_destroy(GTK_WINDOW(m_window));
}

void PreferencesWindow::buildWidgets()
{
    m_window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(m_window), "Extensions");
    gtk_window_set_default_size(GTK_WINDOW(m_window), 420, -1);
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
    g_signal_connect_swapped(m_window, "close-request", G_CALLBACK(+[](PreferencesWindow* window) {
                                 window->m_closed();
                                 return TRUE;
                             }),
                             this);

    GtkWidget* names = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GtkWidget* name = gtk_label_new(m_extension.executableName.c_str());
    gtk_widget_add_css_class(name, "heading");
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    const auto detail = kindText(m_extension.kind) + " · " + m_extension.identifier;
    GtkWidget* identifier = gtk_label_new(detail.c_str());
    gtk_widget_add_css_class(identifier, "dim-label");
    gtk_label_set_xalign(GTK_LABEL(identifier), 0);
    gtk_label_set_selectable(GTK_LABEL(identifier), TRUE);
    gtk_box_append(GTK_BOX(names), name);
    gtk_box_append(GTK_BOX(names), identifier);
    gtk_widget_set_hexpand(names, TRUE);

    m_switch = gtk_switch_new();
    gtk_switch_set_active(GTK_SWITCH(m_switch), storedEnabled());
    gtk_widget_set_valign(m_switch, GTK_ALIGN_CENTER);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_switch), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   ("Enable " + m_extension.executableName).c_str(), -1);
    g_signal_connect_swapped(
        m_switch, "notify::active",
        G_CALLBACK(+[](PreferencesWindow* window) { window->switchFlipped(); }), this);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    for (auto* margin : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom,
                         gtk_widget_set_margin_start, gtk_widget_set_margin_end}) {
        margin(row, 18);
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
    if (const auto failure = storeExtensionEnabled(m_extension.identifier, enabled)) {
        preferencesLog().error(failure->message);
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
        gtk_switch_set_active(GTK_SWITCH(m_switch), !gtk_switch_get_active(GTK_SWITCH(m_switch)));
    }
    if (name == "state" || name == "toggle") {
        reply(Json{{"identifier", m_extension.identifier},
                   {"enabled", static_cast<bool>(gtk_switch_get_active(GTK_SWITCH(m_switch)))},
                   {"stored", storedEnabled()}});
        return;
    }
    if (name == "close") {
        reply(Json{{"ok", true}});
        g_idle_add_once([](gpointer self) { static_cast<PreferencesWindow*>(self)->m_closed(); },
                        this);
        return;
    }
    reply(Json{{"error", "unknown command " + name}});
}

int runPreferencesWindow(const KnownExtension& extension)
{
    return runWindowUntilClosed(
        "the preferences window", [&extension](std::function<void()> closed) {
            return std::make_shared<PreferencesWindow>(extension, std::move(closed));
        });
}

} // namespace qm
