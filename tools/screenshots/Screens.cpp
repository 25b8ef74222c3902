#include "tools/screenshots/Screens.h"

#include "tools/screenshots/ControlsGallery.h"
#include "tools/screenshots/CustomRulesScreen.h"

namespace qm::screenshots {

std::vector<Screen> screens()
{
    return {
        {QStringLiteral("controls"), &makeControlsGallery},
        {QStringLiteral("popover"), &makePopoverGallery},
        {QStringLiteral("custom-rules"), &makeCustomRulesScreen},
    };
}

} // namespace qm::screenshots
