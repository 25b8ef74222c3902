#pragma once

#include <QDir>
#include <QString>

namespace qm::screenshots {

// The browser window over a news page with the toolbar popover open, taken
// from the screen as "browser-window-<variant>.png": the bundle's browser
// stand-in and toolbar extension run for it, over the home of the popover's
// pictures. Whether it was drawn (the reason on standard error if not).
bool drawBrowserWindowPicture(const QString& variant, bool dark, const QDir& output);

// The browser's settings window of the content blocker (as Preferences ▸
// Extensions ▸ Open shows it), taken from the screen as
// "blocker-settings-<variant>.png". Whether it was drawn.
bool drawBlockerSettingsPicture(const QString& variant, bool dark, const QDir& output);

} // namespace qm::screenshots
