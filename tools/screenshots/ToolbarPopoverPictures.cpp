/*
 * Builds the pictures of the toolbar popover, one Screen per panel. Each Screen's make stores a
 * shared status with three profiles, makes a new view controller, fills and shows one panel, and
 * presents the popover under a rectangle the size of a toolbar button. makePanel registers its
 * probe points with the recorder as lambdas that run later, against the laid-out widgets. It
 * returns the popover window together with a PopoverHolder, which keeps the controller alive for
 * as long as the ScreenView's owner lives.
 */
#include "tools/screenshots/ToolbarPopoverPictures.h"

#include "app/shell/ApplicationLanguage.h"
#include "extensions/toolbar/ExtensionButton.h"
#include "extensions/toolbar/ExtensionPopover.h"
#include "extensions/toolbar/PopoverStates.h"
#include "extensions/toolbar/SafariExtensionViewController.h"
#include "storage/SWSharedDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>

namespace qm::screenshots {
namespace {

// The page the popover is shown over. Its address reaches updateWebsiteRows before any panel is
// filled or shown.
constexpr const char* kPopoverPage = "https://news.example.com/today";

// Keeps alive the controller whose popover window is pictured.
class PopoverHolder final : public QObject {
public:
    // Takes over the controller's shared pointer. The pictured window is the controller's own
    // popover, so it stays valid only while this holder lives.
    explicit PopoverHolder(std::shared_ptr<SafariExtensionViewController> held)
        : controller(std::move(held))
    {
    }

    std::shared_ptr<SafariExtensionViewController> controller;
};

// What the actions put on the panels they open; the website question is
// the block row's own.
void fillPanel(SafariExtensionViewController& controller, std::int64_t panel)
{
    // Only the profile and website panels get content here; every other panel is shown as the
    // controller leaves it. The profile popup gets the localized default name and two fixed names,
    // the same three profiles that storeToolbarHomeStatus stores.
    if (panel == PopoverPanel::profile) {
        controller.outlets().profilePopupButton->addItems(
            {localized("Default Profile"), QStringLiteral("Work"), QStringLiteral("Kids")});
    } else if (panel == PopoverPanel::website) {
        // The website panel's content comes from running the block action, not from filling its
        // outlets by hand.
        controller.blockWebsiteAction();
    }
}

void pointAt(ExtensionButton& row)
{
    // A synthetic enter event at (8, 8) in the row's own coordinates, with the global point mapped
    // from the same spot. It makes the row draw its hovered state without a real pointer.
    QEnterEvent enter(QPointF(8, 8), QPointF(8, 8), row.mapToGlobal(QPointF(8, 8)));
    QApplication::sendEvent(&row, &enter);
}

// The panel, with the focus on the control of that name when one is given
// (else where the panel puts it).
ScreenView makePanel(std::int64_t panel, const char* focused, ProbeRecorder& probes)
{
    // Runs before the controller exists, so the home is already in place when the controller is
    // made.
    storeToolbarHomeStatus();
    auto controller = SafariExtensionViewController::make();
    controller->extensionState().setBlockingCounter(true);
    controller->popoverWillShowInWindow(0);
    controller->updateWebsiteRows(std::string(kPopoverPage));
    const auto& outlets = controller->outlets();
    fillPanel(*controller, panel);
    controller->showExtensionView(panel, false);
    // Only the main panel gets the hovered block row and the "status-on" probe. That probe samples
    // the centre of the status image, measured when the recorder asks for it.
    if (panel == PopoverPanel::main) {
        pointAt(*outlets.blockButton);
        probes.add(QStringLiteral("status-on"), outlets.statusImageView,
                   [view = outlets.statusImageView] { return view->rect().center(); });
    }
    // Under a toolbar button, so the arrow shows.
    controller->popover().present(QRectF(600, 40, 36, 28), std::nullopt);
    // The background probe samples 30 px in from the right edge and 20 px up from the bottom of
    // this view. For a view 300 by 200, that is the point (270, 180).
    QWidget* view = controller->view();
    if (focused) {
        // The name must belong to a child of the panel: findChild returns null when no child has
        // that name, and the result is used without a check.
        view->findChild<QWidget*>(QString::fromLatin1(focused))->setFocus(Qt::TabFocusReason);
    }
    probes.add(QStringLiteral("popover-background"), view,
               [view] { return QPoint(view->width() - 30, view->height() - 20); });
    QWidget* window = &controller->popover();
    // Both pointers are taken before the controller is moved into the holder. The moved shared
    // pointer keeps the same object, so view and window stay valid.
    return {window, std::make_unique<PopoverHolder>(std::move(controller))};
}

// The lambda captures focused as a raw pointer. It must point at storage that lives as long as the
// Screen, as the string literals in toolbarPopoverScreens do.
Screen panelScreen(const char* name, std::int64_t panel, const char* focused = nullptr)
{
    return {QString::fromLatin1(name),
            [panel, focused](ProbeRecorder& probes) { return makePanel(panel, focused, probes); }};
}

} // namespace

void storeToolbarHomeStatus()
{
    SWSharedData sharedData;
    // Status 1, three comma-separated names with IDs in the same order, and the first profile
    // active. The result of changeSharedData is discarded.
    sharedData.setStatus(1);
    sharedData.setProfiles("Default Profile,Work,Kids");
    sharedData.setProfileIDs("defaultProfile,work,kids");
    sharedData.setActiveProfileID("defaultProfile");
    // A picture without the record still shows the popover.
    static_cast<void>(SWSharedDatabase::sharedInstance().changeSharedData(
        [&sharedData](SWSharedData& stored) { stored = sharedData.fullCopy(); },
        sharedData.fullCopy()));
}

std::vector<Screen> toolbarPopoverScreens()
{
    // Seven screens over six panels: the visual panel appears twice, once with the focus on its
    // done button.
    return {
        panelScreen("toolbar-main", PopoverPanel::main),
        panelScreen("toolbar-visual", PopoverPanel::visual),
        // The default button's focus ring on its fill.
        panelScreen("toolbar-visual-done", PopoverPanel::visual, "visualDoneButton"),
        panelScreen("toolbar-profile", PopoverPanel::profile),
        panelScreen("toolbar-website", PopoverPanel::website),
        panelScreen("toolbar-reloading", PopoverPanel::reloading),
        panelScreen("toolbar-error", PopoverPanel::error),
    };
}

} // namespace qm::screenshots
