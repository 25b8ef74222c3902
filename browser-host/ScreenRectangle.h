#pragma once

#include "platform/safari/ToolbarProtocol.h"

#include <gtk/gtk.h>
#include <optional>

namespace qm {

// Where a widget is on the screen. GTK 4 does not know where its windows
// are, so this asks the X server; none on other display servers.
std::optional<platform::toolbar_protocol::Rectangle> widgetScreenRectangle(GtkWidget* widget);

// Moves the mapped window so that its middle is the rectangle's middle, kept
// on the screen; nothing on other display servers.
void centreWindowOn(GtkWidget* window, const platform::toolbar_protocol::Rectangle& rectangle);

// The window's rectangle on the screen and its X window id, for tests;
// null on other display servers.
platform::toolbar_protocol::Json windowScreenRectangleJson(GtkWidget* window);

} // namespace qm
