#include "tools/screenshots/Screens.h"

#include "tools/screenshots/ControlsGallery.h"
#include "tools/screenshots/ToolbarPopoverPictures.h"

namespace qm::screenshots {

std::vector<Screen> screens()
{
    std::vector<Screen> all{
        {QStringLiteral("controls"), &makeControlsGallery},
        {QStringLiteral("popover"), &makePopoverGallery},
    };
    for (auto& screen : toolbarPopoverScreens()) {
        all.push_back(std::move(screen));
    }
    return all;
}

} // namespace qm::screenshots
