#include "browser-host/WindowLoop.h"

#include "browser-host/BrowserText.h"

#include <csignal>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <iostream>

namespace qm {

int runWindowUntilClosed(
    std::string_view what,
    const std::function<std::shared_ptr<void>(std::function<void()> closed)>& open)
{
    // GTK's accessibility stays as the desktop has it: screen readers find
    // the windows on the accessibility bus, under the program's name, which
    // is also the windows' class.
    g_set_prgname("quillmere-browser-host");
    g_set_application_name(browserText(kBrowserName).c_str());
    if (!gtk_init_check()) {
        std::cerr << "quillmere-browser-host: cannot open a display; " << what
                  << " needs one (set DISPLAY, or run it under xvfb-run)\n";
        return 1;
    }
    gtk_widget_set_default_direction(browserTextIsRightToLeft() ? GTK_TEXT_DIR_RTL
                                                                : GTK_TEXT_DIR_LTR);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Ended by SIGTERM (as scripts end it), the window closes as when the
    // person closes it: what it made, its control socket too, goes with it.
    const guint terminated = g_unix_signal_add(
        SIGTERM,
        +[](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_CONTINUE;
        },
        loop);
    {
        const auto window = open([loop] { g_main_loop_quit(loop); });
        g_main_loop_run(loop);
    }
    g_source_remove(terminated);
    g_main_loop_unref(loop);
    return 0;
}

} // namespace qm
