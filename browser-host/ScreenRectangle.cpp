/*
 * Places GTK 4 widgets and windows in root-window coordinates by asking the X server, since GDK
 * keeps no surface position. surfacePlace finds a native surface's origin in logical pixels.
 * widgetScreenRectangle adds the surface transform and the widget's bounds within its native.
 * centreWindowOn moves an X window using its current geometry. Each function gives up when there
 * is no surface or the surface is not an X11 one.
 */
#include "browser-host/ScreenRectangle.h"

#include <algorithm>
#include <cmath>
#include <gdk/x11/gdkx.h>

namespace qm {

namespace {

struct SurfacePlace {
    double x = 0; // the surface's origin on the root window
    double y = 0;
    Window xid = 0;
};

std::optional<SurfacePlace> surfacePlace(GtkNative* native)
{
    GdkSurface* surface = gtk_native_get_surface(native);
    if (!surface || !GDK_IS_X11_SURFACE(surface)) {
        return std::nullopt;
    }
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window xid = gdk_x11_surface_get_xid(surface);
    int x = 0;
    int y = 0;
    Window child = 0;
    // Translating the point (0, 0) to the root window gives the surface's top-left corner on the
    // screen. A zero return means the translation failed.
    if (!XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
        return std::nullopt;
    }
    // Dividing by the scale factor converts device pixels to the logical units of widget bounds.
    // At scale 2, an X origin of (200, 100) becomes (100, 50).
    const int scale = gdk_surface_get_scale_factor(surface);
    return SurfacePlace{double(x) / scale, double(y) / scale, xid};
}

} // namespace

std::optional<platform::toolbar_protocol::Rectangle> widgetScreenRectangle(GtkWidget* widget)
{
    GtkNative* native = gtk_widget_get_native(widget);
    if (!native) {
        return std::nullopt;
    }
    const auto place = surfacePlace(native);
    graphene_rect_t bounds;
    if (!place || !gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &bounds)) {
        return std::nullopt;
    }
    double offsetX = 0;
    double offsetY = 0;
    // This is the offset from the surface's origin to the native widget's own origin, which lies
    // between the surface origin and the widget's bounds.
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    return platform::toolbar_protocol::Rectangle{place->x + offsetX + bounds.origin.x,
                                                 place->y + offsetY + bounds.origin.y,
                                                 bounds.size.width, bounds.size.height};
}

void centreWindowOn(GtkWidget* window, const platform::toolbar_protocol::Rectangle& rectangle)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) {
        return;
    }
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window xid = gdk_x11_surface_get_xid(surface);
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!XGetGeometry(display, xid, &root, &x, &y, &width, &height, &border, &depth)) {
        return;
    }
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    const auto placed = [](double middle, int length, int screenLength) {
        // With a middle of 500, a length of 200 and a screen of 1920, the origin is lround(400) =
        // 400, within [0, 1720]. A middle of 50 gives -50, which is clamped to 0. A window wider
        // than the screen clamps to 0.
        const int origin = static_cast<int>(std::lround(middle - length / 2.0));
        return std::clamp(origin, 0, std::max(0, screenLength - length));
    };
    XMoveWindow(display, xid,
                placed(rectangle.x + rectangle.width / 2, static_cast<int>(width), screenWidth),
                placed(rectangle.y + rectangle.height / 2, static_cast<int>(height), screenHeight));
    // Flushing sends the move now instead of leaving it queued in Xlib's buffer.
    XFlush(display);
}

platform::toolbar_protocol::Json windowScreenRectangleJson(GtkWidget* window)
{
    const auto rectangle = widgetScreenRectangle(window);
    const auto place = surfacePlace(GTK_NATIVE(window));
    if (!rectangle || !place) {
        return nullptr;
    }
    auto json = platform::toolbar_protocol::jsonFromRectangle(rectangle);
    // Window is an unsigned integer type, so it is stored as an unsigned 64-bit number.
    json["xid"] = static_cast<std::uint64_t>(place->xid);
    return json;
}

} // namespace qm
