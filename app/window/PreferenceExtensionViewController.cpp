/*
 * Builds the Extensions preference page: one line for the blocker extension and one for the
 * toolbar extension, each with a status image, a status text and an Open button. The lines are
 * drawn from the hub's enabled flags at construction, and again each time the rule controller
 * posts its status update, which is observed on the main thread. Each Open button asks the browser
 * to show that extension's settings, placed over the preferences window; a failure is only logged.
 */
#include "app/window/PreferenceExtensionViewController.h"

#include "app/controls/NamedImage.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/MainThreadObserver.h"
#include "app/window/PreferencePageLayout.h"
#include "app/window/PreferencesHub.h"
#include "compiler/RuleController.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/safari/SFSafariApplication.h"

#include <QHBoxLayout>

namespace qm {
namespace {

// Logical size of the status image; the pixmap is drawn at the page's device pixel ratio.
constexpr QSize kExtensionImageSize{16, 16};

// The window on the screen, in the screen's own pixels.
platform::toolbar_protocol::Rectangle screenRectangle(const QWidget& window)
{
    // frameGeometry includes the window frame. For example, a frame at 100,50 of 600 by 400 at
    // ratio 2 gives 200,100,1200,800.
    const QRect frame = window.frameGeometry();
    const double ratio = window.devicePixelRatioF();
    return {frame.x() * ratio, frame.y() * ratio, frame.width() * ratio, frame.height() * ratio};
}

// The browser's settings of the extension, centred on the preferences.
void showPreferencesForExtension(std::string_view identifier, const QWidget& over)
{
    // The identifier is copied into a std::string for the call; the callback gets an error only
    // when opening failed.
    platform::SFSafariApplication::showPreferencesForExtensionWithIdentifier(
        std::string(identifier),
        [](std::optional<std::string> error) {
            if (error) {
                platform::generalLog().error("The browser's settings did not open: " + *error);
            }
        },
        screenRectangle(*over.window()));
}

} // namespace

PreferenceExtensionViewController::PreferenceExtensionViewController(PreferencesHub& hub,
                                                                     QWidget* parent)
    : MainViewController(parent)
    , m_hub(hub)
    , m_blocker(makeLine("blockerExtension", "blockerOpenButton",
                         "Open the blocker extension's settings"))
    , m_safari(
          makeLine("safariExtension", "safariOpenButton", "Open the toolbar extension's settings"))
{
    setAppController(&hub);
    setObjectName(QStringLiteral("PreferenceExtensionViewController"));
    PreferencePageLayout page(*this);
    // Each row holds the image at its fixed size, then the status text taking the spare width,
    // then the button.
    for (const auto* line : {&m_blocker, &m_safari}) {
        auto* row = new QHBoxLayout;
        row->addWidget(line->imageView);
        row->addWidget(line->statusLabel, 1);
        row->addWidget(line->openButton);
        page.form().addRow(row);
    }
    page.addNote("Turn the extensions on in the browser's settings for Quillmere to block "
                 "content and to show its toolbar button.");
    viewDidLoad();

    connect(m_blocker.openButton, &QPushButton::clicked, this,
            &PreferenceExtensionViewController::blockerExtensionOpenAction);
    connect(m_safari.openButton, &QPushButton::clicked, this,
            &PreferenceExtensionViewController::safariExtensionOpenAction);
    // Draws the initial state; the observation below keeps it current and is held in
    // m_statusObservation.
    updateExtensionStatus();
    m_statusObservation =
        observeOnMainThread(RuleController::kStatusUpdateNotification, this,
                            [this](const platform::Notification&) { updateStatusNotification(); });
}

PreferenceExtensionViewController::~PreferenceExtensionViewController() = default;

void PreferenceExtensionViewController::updateStatusNotification()
{
    updateExtensionStatus();
}

PreferenceExtensionViewController::ExtensionLine
PreferenceExtensionViewController::makeLine(const char* prefix, const char* openButtonName,
                                            const char* openButtonTitle)
{
    // The widgets get object names from the prefix: "blockerExtension" gives
    // "blockerExtensionImageView" and "blockerExtensionStatusLabel".
    ExtensionLine line{new QLabel, new QLabel, new QPushButton(localized("Open"))};
    line.imageView->setObjectName(QString::fromLatin1(prefix) + QStringLiteral("ImageView"));
    line.imageView->setFixedSize(kExtensionImageSize);
    line.statusLabel->setObjectName(QString::fromLatin1(prefix) + QStringLiteral("StatusLabel"));
    line.statusLabel->setWordWrap(true);
    line.openButton->setObjectName(QString::fromLatin1(openButtonName));
    // Both buttons read "Open": their names say what each opens.
    line.openButton->setAccessibleName(localized(openButtonTitle));
    line.openButton->setToolTip(localized(openButtonTitle));
    return line;
}

void PreferenceExtensionViewController::updateExtensionStatus()
{
    showStatus(m_blocker, m_hub.blockerEnabled(), "Quillmere's blocker extension is enabled",
               "Quillmere's blocker extension is not enabled");
    showStatus(m_safari, m_hub.extensionEnabled(), "Quillmere's toolbar extension is enabled",
               "Quillmere's toolbar extension is not enabled");
}

void PreferenceExtensionViewController::showStatus(const ExtensionLine& line, bool enabled,
                                                   const char* enabledText,
                                                   const char* disabledText)
{
    // The button stays enabled whether or not the extension is on, so the settings can be opened
    // in either state.
    line.openButton->setEnabled(true);
    line.statusLabel->setText(localized(enabled ? enabledText : disabledText));
    const auto image = QString::fromLatin1(enabled ? "active" : "inactive");
    line.imageView->setPixmap(imageNamed(image, devicePixelRatioF(), kExtensionImageSize));
    // The image's name is kept as a property next to its pixmap.
    line.imageView->setProperty("imageName", image);
}

void PreferenceExtensionViewController::blockerExtensionOpenAction()
{
    // Opens the content blocker's settings; the toolbar action below does the same with the
    // toolbar identifier.
    showPreferencesForExtension(platform::Bundle::kContentBlockerIdentifier, *this);
}

void PreferenceExtensionViewController::safariExtensionOpenAction()
{
    showPreferencesForExtension(platform::Bundle::kToolbarIdentifier, *this);
}

} // namespace qm
