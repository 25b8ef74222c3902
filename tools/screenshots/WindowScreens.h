#pragma once

#include "app/state/AppStateData.h"
#include "tools/screenshots/ProbeRecorder.h"
#include "tools/screenshots/Screens.h"

namespace qm::screenshots {

// The main window on one of its four pages, over a hub in the program's
// temporary home whose selected profile has a few families switched on.
ScreenView makeWindowScreen(CurrentScene scene, ProbeRecorder& probes);

// The main window on Ads and Trackers with the sidebar of "sidebarAppearance"
// 2 (dark in a light window).
ScreenView makeVibrantSidebarScreen(ProbeRecorder& probes);

// The main window on Ads and Trackers as used from the keyboard: the focus on
// a switch, which draws its ring.
ScreenView makeWindowKeyboardScreen(ProbeRecorder& probes);

// The main window with its three banners shown: blocking off, the upgrade's
// wait and the reloading indicator.
ScreenView makeWindowBannersScreen(ProbeRecorder& probes);

// The preferences window on one of its five tabs.
ScreenView makePreferencesScreen(int tab);

// The preferences window on its first tab as used from the keyboard: the
// focus on the tab bar, whose chosen tab draws its ring.
ScreenView makePreferencesKeyboardScreen(ProbeRecorder& probes);

// The About window.
ScreenView makeAboutScreen();

} // namespace qm::screenshots
