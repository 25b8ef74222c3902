/*
 * Builds the About page and the dialog that holds it. The page's constructor makes the widgets,
 * then colours and texts them, and fills in the version line from the bundle. AboutWindow adds the
 * page to its own layout and only then has the page style the window it now sits in. The two link
 * fields call back into the window hub, which opens the review page or the contact page.
 */
#include "app/window/AboutWindow.h"

#include "app/controls/CustomFont.h"
#include "app/controls/NamedImage.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/window/WindowHub.h"
#include "platform/BuildInfo.h"
#include "platform/Bundle.h"

#include <QGuiApplication>
#include <QVBoxLayout>

namespace qm {
namespace {

constexpr QSize kAboutWindowSize{340, 300};
constexpr QSize kIconSize{96, 96};
constexpr double kLinkSize = 13.5;

// The label has no parent yet; the layout that later receives it reparents it.
QLabel* centredLabel(const char* objectName)
{
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(objectName));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

// Example: a short version of 1.2 gives "Version 1.2" in English, and a missing value leaves the
// placeholder empty. Every "%@" in the translated text is replaced.
QString versionLine()
{
    const auto version = platform::Bundle::infoDictionaryValue("CFBundleShortVersionString");
    return localized("Version %@")
        .replace(QStringLiteral("%@"), QString::fromStdString(version.value_or("")));
}

// No separator is inserted between the site and the path; the two are joined as they stand.
QString contactURL(bool rightToLeft)
{
    return QString::fromLatin1(platform::build_info::kMakerSite) +
           (rightToLeft ? QStringLiteral("ar/app/contact/") : QStringLiteral("app/contact/"));
}

AboutViewController::AboutViewController(WindowHub& hub, QWidget* parent)
    : MainViewController(parent)
    , m_hub(hub)
{
    setAppController(&hub);
    setObjectName(QStringLiteral("AboutViewController"));
    // The order matters: the labels built here must exist before setupColors and setupLabels write
    // to them, and the version text is set last.
    buildView();
    viewDidLoad();
    setupColors();
    setupLabels();
    m_quillmereVersionTextField->setText(versionLine());
}

AboutViewController::~AboutViewController() = default;

void AboutViewController::buildView()
{
    m_view = new AboutView;
    auto* icon = centredLabel("iconImageView");
    // The icon label is not kept in a member; the layout owns it.
    icon->setPixmap(imageNamed(QStringLiteral("quillmere"), devicePixelRatioF(), kIconSize));
    m_quillmereTextField = centredLabel("quillmereTextField");
    m_quillmereTextField->setText(QStringLiteral("Quillmere"));
    m_quillmereTextField->setFont(CustomFont::fontWithSizeAndWeight(22, FontWeight::semibold));
    m_quillmereVersionTextField = centredLabel("quillmereVersionTextField");
    m_quillmereVersionTextField->setFont(
        CustomFont::fontWithSizeAndWeight(13, FontWeight::regular));
    m_copyrightTextField = centredLabel("copyrightTextField");
    m_copyrightTextField->setFont(CustomFont::fontWithSizeAndWeight(11, FontWeight::regular));
    m_rateLinkField = new CustomLinkTextField;
    m_rateLinkField->setObjectName(QStringLiteral("rateLinkField"));
    m_rateLinkField->setAction([this] { rateAction(); });
    m_contactLinkField = new CustomLinkTextField;
    m_contactLinkField->setObjectName(QStringLiteral("contactLinkField"));
    m_contactLinkField->setAction([this] { contactAction(); });

    // The view is given pointers to the same labels, so its own colour setup reaches the widgets
    // shown here.
    m_view->quillmereTextField = m_quillmereTextField;
    m_view->quillmereVersionTextField = m_quillmereVersionTextField;
    m_view->copyrightTextField = m_copyrightTextField;
    m_view->rateLinkField = m_rateLinkField;
    m_view->contactLinkField = m_contactLinkField;

    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(6);
    layout->addWidget(icon);
    layout->addSpacing(6);
    layout->addWidget(m_quillmereTextField);
    layout->addWidget(m_quillmereVersionTextField);
    layout->addStretch(1);
    layout->addWidget(m_rateLinkField, 0, Qt::AlignHCenter);
    layout->addWidget(m_contactLinkField, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(m_copyrightTextField);
    // A margin-free outer layout lets the view fill the whole page.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_view);
}

void AboutViewController::setupColors()
{
    MainViewController::setupColors();
    // m_view is a QPointer, so the view's colours are skipped when it has not been built yet or
    // has already been destroyed.
    if (m_view) {
        m_view->setupColors();
    }
}

void AboutViewController::setupLabels()
{
    // The maker's Latin name must not turn an Arabic line left to right.
    m_copyrightTextField->setText(
        inInterfaceDirection(localized("© %1 %2. All rights reserved.")
                                 .arg(QString::fromLatin1(platform::build_info::kCopyrightYear),
                                      QString::fromLatin1(platform::build_info::kMakerName))));
    const auto linkFont = CustomFont::fontWithSizeAndWeight(kLinkSize, FontWeight::regular);
    // The rate link gets its text and URL but is hidden at the end, so only the contact link
    // shows.
    m_rateLinkField->setText(localized("Rate on the App Store"));
    m_rateLinkField->setFont(linkFont);
    m_rateLinkField->setUrl(QString::fromStdString(m_hub.writeReviewURL("macappstore")));
    m_contactLinkField->setText(localized("Contact"));
    m_contactLinkField->setFont(linkFont);
    // The address is chosen from the layout direction at the time of this call; contactAction
    // later opens whatever URL the field holds.
    m_contactLinkField->setUrl(contactURL(QGuiApplication::layoutDirection() == Qt::RightToLeft));
    m_rateLinkField->hide();
}

void AboutViewController::rateAction()
{
    m_hub.rateApp();
}

void AboutViewController::contactAction()
{
    m_hub.openURL(m_contactLinkField->url().toStdString());
}

void AboutViewController::configureWindow()
{
    // window() is the top-level widget, so this must run after the page has been placed in its
    // dialog; before that, it would style the page itself.
    QWidget* aboutWindow = window();
    aboutWindow->setWindowTitle(localized("About"));
    // Closable only: no maximise or minimise button, and no resizing.
    aboutWindow->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    aboutWindow->setFixedSize(kAboutWindowSize);
}

AboutWindow::AboutWindow(WindowHub& hub, QWidget* parent)
    : QDialog(parent)
    , m_page(new AboutViewController(hub))
{
    setObjectName(QStringLiteral("aboutWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the page reparents it to this dialog, which has to happen before configureWindow so
    // that window() is the dialog.
    layout->addWidget(m_page);
    m_page->configureWindow();
}

AboutWindow::~AboutWindow() = default;

// raise and activateWindow bring a window that is already open to the front and give it the
// keyboard focus.
void AboutWindow::showWindow()
{
    show();
    raise();
    activateWindow();
}

} // namespace qm
