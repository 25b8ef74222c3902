#include "tools/screenshots/Screens.h"

#include "tools/screenshots/ControlsGallery.h"
#include "tools/screenshots/CustomRulesScreen.h"
#include "tools/screenshots/ToolbarPopoverPictures.h"
#include "tools/screenshots/WindowScreens.h"

namespace qm::screenshots {

ScreenView ownWidget(std::unique_ptr<QWidget> widget)
{
    QWidget* shown = widget.get();
    return {shown, std::move(widget)};
}

std::vector<Screen> screens()
{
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
        {QStringLiteral("window-banners"), &makeWindowBannersScreen},
        {QStringLiteral("custom-rules"),
         [](ProbeRecorder& probes) { return ownWidget(makeCustomRulesScreen(probes)); }},
    };
    for (auto& screen : toolbarPopoverScreens()) {
        all.push_back(std::move(screen));
    }
    return all;
}

} // namespace qm::screenshots
