#include "tools/screenshots/Screens.h"

#include "tools/screenshots/ControlsGallery.h"

namespace qm::screenshots {

std::vector<Screen> screens()
{
    return {
        {QStringLiteral("controls"), &makeControlsGallery},
        {QStringLiteral("popover"), &makePopoverGallery},
    };
}

} // namespace qm::screenshots
