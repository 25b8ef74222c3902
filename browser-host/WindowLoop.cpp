#include "browser-host/WindowLoop.h"

#include <cstdlib>
#include <gtk/gtk.h>
#include <iostream>

namespace qm {

int runWindowUntilClosed(
    std::string_view what,
    const std::function<std::shared_ptr<void>(std::function<void()> closed)>& open)
{
    // No session bus is needed: nothing asks the accessibility bus.
    setenv("GTK_A11Y", "none", 0);
    if (!gtk_init_check()) {
        std::cerr << "quillmere-browser-host: cannot open a display; " << what
                  << " needs one (set DISPLAY, or run it under xvfb-run)\n";
        return 1;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    {
        const auto window = open([loop] { g_main_loop_quit(loop); });
        g_main_loop_run(loop);
    }
    g_main_loop_unref(loop);
    return 0;
}

} // namespace qm
