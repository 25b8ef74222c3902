/*
 * Builds the custom-rule page and drives its two passing pieces: a message strip shown or hidden
 * by a posted notification, and a rule-count popover that opens when the pointer enters the title.
 * The count is read on a work queue and handed back on the main queue. m_totalPending and
 * m_totalPopover keep repeated hovers from stacking popovers. Full-screen changes go from an
 * observer owned by the page straight to both the list and the container.
 */
#include "app/rules-editor/CRViewController.h"

#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/CustomView.h"
#include "app/controls/Popover.h"
#include "app/controls/ViewAnimations.h"
#include "app/core/StoreCommands.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRSplitViewController.h"
#include "app/rules-editor/CRTotalViewController.h"
#include "app/rules-editor/EditorHub.h"
#include "app/rules-editor/EditorNotifications.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/FullScreenObserver.h"
#include "app/shell/MainThreadObserver.h"
#include "platform/MainQueue.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qm {
namespace {

constexpr double kTitleFontSize = 17;
constexpr double kMessageStripFontSize = 13.5;
constexpr double kMessageCornerRadius = 4;
constexpr QMargins kHeaderMargins{20, 16, 20, 10};
constexpr QMargins kMessageMargins{10, 3, 10, 3};

} // namespace

CRViewController::CRViewController(std::shared_ptr<EditorHub> hub, ListOptions options,
                                   QWidget* parent)
    : MainViewController(parent)
    , m_hub(std::move(hub))
    , m_workQueue(workQueue(options))
{
    // m_hub was filled by moving the parameter, so from here on the hub must be read from the
    // member, never from the argument.
    setAppController(m_hub.get());
    setObjectName(QStringLiteral("crViewController"));
    buildView(options);
    viewDidLoad();
    m_messageObservation = observeOnMainThread(
        notifications::kMessageAlert, this, [this](const platform::Notification& posted) {
            // A missing or zero "show" hides the strip; when show is set, a missing or non-string
            // "message" leaves the strip with empty text.
            const auto* show = posted.userInfo.find("show");
            const auto* message = posted.userInfo.find("message");
            showMessageAlert(show && show->integerValue().value_or(0) != 0,
                             message && message->get<std::string>() ? *message->get<std::string>()
                                                                    : std::string());
        });
}

CRViewController::~CRViewController()
{
    // The observation is dropped before anything else, so its handler, which captures this, cannot
    // run while the page is being destroyed.
    m_messageObservation.reset();
}

void CRViewController::buildView(const ListOptions& options)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kHeaderMargins);
    auto* title = new CustomHoverTextField(localized("Custom Rules"));
    title->setObjectName(QStringLiteral("titleTextField"));
    title->setFont(CustomFont::fontWithSizeAndWeight(kTitleFontSize, FontWeight::semibold));
    title->setHoverDelegate(this);
    m_titleTextField = title;
    header->addWidget(title);
    header->addStretch();

    auto* strip = new LayerView;
    strip->setObjectName(QStringLiteral("messageView"));
    strip->setLayerCornerRadius(kMessageCornerRadius);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(kMessageMargins);
    auto* message = new QLabel(localized("Message."));
    message->setObjectName(QStringLiteral("messageTextField"));
    message->setFont(CustomFont::fontWithSizeAndWeight(kMessageStripFontSize, FontWeight::regular));
    message->setTextFormat(Qt::PlainText);
    stripLayout->addWidget(message);
    m_messageTextField = message;
    m_messageView = strip;
    // The header keeps the strip's room, so that nothing moves when it shows.
    QSizePolicy stripPolicy = strip->sizePolicy();
    stripPolicy.setRetainSizeWhenHidden(true);
    strip->setSizePolicy(stripPolicy);
    strip->setVisible(false);
    header->addWidget(strip);
    layout->addLayout(header);

    // The split view gets its own copy of the shared hub pointer, so the page still holds the hub.
    auto* split = new CRSplitViewController(m_hub, options);
    m_splitViewController = split;
    layout->addWidget(split, 1);

    // The observer is parented to the page, so it lives exactly as long as the page; its signals
    // go straight to the list and the container.
    auto* fullScreen = new FullScreenObserver(this);
    CRListViewController* list = split->listViewController();
    CRContainerViewController* container = split->containerViewController();
    connect(fullScreen, &FullScreenObserver::willEnterFullScreen, list,
            &CRListViewController::willEnterFullScreen);
    connect(fullScreen, &FullScreenObserver::willExitFullScreen, list,
            &CRListViewController::willExitFullScreen);
    connect(fullScreen, &FullScreenObserver::willEnterFullScreen, container,
            &CRContainerViewController::willEnterFullScreen);
    connect(fullScreen, &FullScreenObserver::willExitFullScreen, container,
            &CRContainerViewController::willExitFullScreen);
}

CRListViewController* CRViewController::listViewController() const
{
    return m_splitViewController->listViewController();
}

void CRViewController::setupColors()
{
    MainViewController::setupColors();
    setTextColor(m_titleTextField, CustomColor::currentTitleLabelColor());
    setTextColor(m_messageTextField, CustomColor::currentWhiteColor());
    m_messageView->setLayerBackgroundColor(CustomColor::currentRedColor());
}

void CRViewController::showMessageAlert(bool show, const std::string& message)
{
    if (!show) {
        hideMessageAlert();
        return;
    }
    // The text is set before the fade begins, so the strip never appears showing an older message.
    m_messageTextField->setText(QString::fromStdString(message));
    fadeVisible(*m_messageView, true, kShowMessageMilliseconds);
}

void CRViewController::hideMessageAlert()
{
    fadeVisible(*m_messageView, false, kHideMessageMilliseconds);
}

void CRViewController::mouseDidEnter()
{
    // An open popover or a count still being read blocks a new one, so moving the pointer quickly
    // in and out of the title opens only one.
    if (m_totalPopover || m_totalPending) {
        return;
    }
    showTotalView();
}

void CRViewController::showTotalView()
{
    const auto profile = m_hub->selectedProfile();
    // With no selected profile, or a profile without a blocker ID, the count is asked for the
    // empty ID.
    const std::string profileID = profile ? profile->blockerProfileID().value_or("") : "";
    // Set before the work is queued; presentTotal clears it when the result arrives.
    m_totalPending = true;
    // The closure holds its own hub reference and a guarded page pointer, so the hub stays alive
    // during the read and a page destroyed meanwhile is skipped on the main queue.
    m_workQueue.async([hub = m_hub, profileID, page = QPointer(this)] {
        const std::int64_t total = hub->storeCommands().rulesCount(profileID);
        platform::mainQueue().async([page, total] {
            if (page) {
                page->presentTotal(total);
            }
        });
    });
}

void CRViewController::presentTotal(std::int64_t total)
{
    m_totalPending = false;
    // The popover is parented to the page and deletes itself on close; the guarded m_totalPopover
    // then reads null, and a later hover can open a new one.
    auto* popover = new Popover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new CRTotalViewController();
    content->setTotal(total);
    popover->setContentView(content);
    // In right-to-left layouts the popover opens from the title's left edge instead of its right,
    // mirroring the header.
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    popover->showRelativeToRect(m_titleTextField->rect(), m_titleTextField,
                                rightToLeft ? Qt::LeftEdge : Qt::RightEdge);
    m_totalPopover = popover;
    // The timer starts only after the popover is shown, when the content has a popover window to
    // find.
    content->dismissTimer();
}

} // namespace qm
