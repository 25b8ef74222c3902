/*
 * Builds the list of every named screen a screenshot run can make, each a name paired with a
 * function that takes the probe recorder and returns a ScreenView. The fixed screens come first,
 * then one preferences screen per tab, the keyboard preferences, the about screen and, last, the
 * toolbar popover screens, so the vector keeps that order.
 */
#include "tools/screenshots/Screens.h"

#include "app/window/PreferenceTabViewController.h"
#include "tools/screenshots/ControlsGallery.h"
#include "tools/screenshots/CustomRulesScreen.h"
#include "tools/screenshots/ToolbarPopoverPictures.h"
#include "tools/screenshots/WindowScreens.h"

#include <array>

namespace qm::screenshots {

// The widget to picture and its owner are the same object here; its pointer is read before the
// owning pointer is moved into the view.
ScreenView ownWidget(std::unique_ptr<QWidget> widget)
{
    QWidget* shown = widget.get();
    return {shown, std::move(widget)};
}

std::vector<Screen> screens()
{
    // Makers that return a bare widget are wrapped with ownWidget; those already returning a
    // ScreenView, such as the menu screen, whose pictured widget is the menu while the page owns
    // it, are passed as they are.
    std::vector<Screen> all{
        {QStringLiteral("controls"),
         [](ProbeRecorder& probes) { return ownWidget(makeControlsGallery(probes)); }},
        {QStringLiteral("popover"),
         [](ProbeRecorder& probes) { return ownWidget(makePopoverGallery(probes)); }},
        {QStringLiteral("window-at"),
         [](ProbeRecorder& probes) { return makeWindowScreen(CurrentScene::at, probes); }},
        {QStringLiteral("window-sm"),
         [](ProbeRecorder& probes) { return makeWindowScreen(CurrentScene::sm, probes); }},
        {QStringLiteral("window-wr"),
         [](ProbeRecorder& probes) { return makeWindowScreen(CurrentScene::wr, probes); }},
        {QStringLiteral("window-cr"),
         [](ProbeRecorder& probes) { return makeWindowScreen(CurrentScene::cr, probes); }},
        {QStringLiteral("window-keyboard"), &makeWindowKeyboardScreen},
        {QStringLiteral("window-banners"), &makeWindowBannersScreen},
        {QStringLiteral("window-vibrant"), &makeVibrantSidebarScreen},
        {QStringLiteral("custom-rules"),
         [](ProbeRecorder& probes) { return ownWidget(makeCustomRulesScreen(probes)); }},
        {QStringLiteral("custom-rules-menu"), &makeCustomRulesMenuScreen},
        {QStringLiteral("custom-rules-websites"),
         [](ProbeRecorder& probes) { return ownWidget(makeCustomRulesWebsitesScreen(probes)); }},
        {QStringLiteral("custom-rules-search"),
         [](ProbeRecorder& probes) { return ownWidget(makeCustomRulesSearchScreen(probes)); }},
        {QStringLiteral("custom-rule-form"),
         [](ProbeRecorder& probes) { return ownWidget(makeCustomRuleFormScreen(probes)); }},
        {QStringLiteral("custom-rules-empty"),
         [](ProbeRecorder& probes) { return ownWidget(makeEmptyCustomRulesScreen(probes)); }},
    };
    // Names indexed by tab number, giving screens such as "preferences-sync".
    const std::array<const char*, PreferenceTabViewController::kTabCount> preferenceTabs{
        "general", "custom-rules", "sync", "extensions", "languages"};
    for (int tab = 0; tab < PreferenceTabViewController::kTabCount; ++tab) {
        // The tab index is captured by value, so each entry builds its own tab.
        all.push_back({QStringLiteral("preferences-") +
                           QString::fromLatin1(preferenceTabs[static_cast<std::size_t>(tab)]),
                       [tab](ProbeRecorder&) { return makePreferencesScreen(tab); }});
    }
    all.push_back({QStringLiteral("preferences-keyboard"), &makePreferencesKeyboardScreen});
    all.push_back({QStringLiteral("about"), [](ProbeRecorder&) { return makeAboutScreen(); }});
    // Moved, since the popover list is a temporary.
    for (auto& screen : toolbarPopoverScreens()) {
        all.push_back(std::move(screen));
    }
    return all;
}

} // namespace qm::screenshots
