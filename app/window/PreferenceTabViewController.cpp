/*
 * Builds the preferences dialog. Five pages, each made from the same hub, sit in one document-mode
 * tab widget and take their labels and images from the kTabs table in the same order. The tab to
 * open on is read from the state's "preference" integer. updateSelected writes it back, plus one,
 * and runs both from done() and from an application-wide event filter whenever any top-level
 * window closes. Ctrl+Tab and Ctrl+Shift+Backtab cycle through the tabs from anywhere in the
 * dialog, and each tab change is announced to accessibility clients.
 */
#include "app/window/PreferenceTabViewController.h"

#include "app/controls/ControlAccessibility.h"
#include "app/controls/NamedImage.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/state/AppState.h"
#include "app/window/PreferenceCustomRuleViewController.h"
#include "app/window/PreferenceExtensionViewController.h"
#include "app/window/PreferenceGeneralViewController.h"
#include "app/window/PreferencePageLayout.h"
#include "app/window/PreferenceRulesViewController.h"
#include "app/window/PreferenceSyncViewController.h"
#include "app/window/PreferenceValues.h"
#include "app/window/PreferencesHub.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>
#include <array>

namespace qm {
namespace {

constexpr std::string_view kPreferenceKey = "preference";
constexpr QSize kPreferencesWindowSize{620, 400};
constexpr QSize kTabImageSize{18, 18};

struct TabTraits {
    const char* label;
    const char* image;
};
// Row i labels and pictures tab i, so its order must match the pages array in the constructor; the
// array's size is kTabCount, so an extra row does not compile.
constexpr std::array<TabTraits, PreferenceTabViewController::kTabCount> kTabs{{
    {"General", "preferences_general"},
    {"Custom Rules", "preferences_custom_rules"},
    {"iCloud Sync", "preferences_sync"},
    {"Extensions", "preferences_extensions"},
    {"Built-in Rules", "preferences_languages"},
}};

} // namespace

// Stored values are one-based, so a missing or zero preference falls to General: 3 gives index 2,
// while 0, 6, a negative number or no value at all give 0.
int PreferenceTabViewController::tabIndexForPreference(std::optional<std::int64_t> preference)
{
    if (preference && *preference >= 1 && *preference <= kTabCount) {
        return static_cast<int>(*preference - 1);
    }
    return 0;
}

PreferenceTabViewController::PreferenceTabViewController(PreferencesHub& hub, QWidget* parent)
    : QDialog(parent)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("preferencesWindow"));
    configureWindow();
    // A reader hears the chosen tab as selected.
    installControlAccessibility();

    // The tab widget and the pages are made without a parent; addTab and the layout below reparent
    // them into the dialog, which then deletes them.
    m_tabView = new QTabWidget;
    m_tabView->setObjectName(QStringLiteral("tabView"));
    m_tabView->setDocumentMode(true);
    m_general = new PreferenceGeneralViewController(hub);
    m_customRule = new PreferenceCustomRuleViewController(hub);
    m_sync = new PreferenceSyncViewController(hub);
    m_extension = new PreferenceExtensionViewController(hub);
    m_rules = new PreferenceRulesViewController(hub);
    // Listed in the same order as kTabs, so tab i gets page i and label i.
    const std::array<QWidget*, kTabCount> pages{m_general, m_customRule, m_sync, m_extension,
                                                m_rules};
    for (std::size_t index = 0; index < pages.size(); ++index) {
        m_tabView->addTab(pages[index], localized(kTabs[index].label));
    }
    shareLabelColumn({pages.begin(), pages.end()});
    setTabImages();
    // The tab bar is named after its current tab, a change Qt does not tell:
    // a screen reader would keep announcing the first tab's name.
    connect(m_tabView, &QTabWidget::currentChanged, this, [this] {
        QAccessibleEvent renamed(m_tabView->tabBar(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabView);

    // Set only after every tab exists, so any index from 0 to 4 returned by tabIndexForPreference
    // is valid here.
    m_tabView->setCurrentIndex(
        tabIndexForPreference(preferenceInteger(hub.appState(), kPreferenceKey)));
    // From any control of the window, before a table or field takes the key.
    for (const auto& shortcut :
         {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
          std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), kTabCount - 1}}) {
        // Each shortcut is a child of the dialog, so it fires while the focus is anywhere in this
        // window and is deleted with it.
        connect(new QShortcut(shortcut.first, this), &QShortcut::activated, this,
                [this, step = shortcut.second] {
                    // Going backward uses a step of kTabCount - 1, not -1, because C++ % keeps the
                    // sign of a negative operand: from tab 0, (0 + 4) % 5 gives 4, the last tab,
                    // where (0 - 1) % 5 would give -1.
                    m_tabView->setCurrentIndex((m_tabView->currentIndex() + step) %
                                               m_tabView->count());
                });
    }
    // Filtering the whole application lets eventFilter see Close events sent to other windows as
    // well, not only this dialog's.
    qApp->installEventFilter(this);
}

PreferenceTabViewController::~PreferenceTabViewController()
{
    // Pairs with the filter installed in the constructor, so the application stops routing events
    // to this object once it is destroyed.
    qApp->removeEventFilter(this);
}

void PreferenceTabViewController::configureWindow()
{
    setWindowTitle(localized("Preferences"));
    // Titled and closable only: no resizing, no minimising.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    // The minimum and maximum are both 620 by 400, so the window cannot be resized.
    setFixedSize(kPreferencesWindowSize);
}

void PreferenceTabViewController::setTabImages()
{
    // Read once, at construction: a later change of layout direction does not swap the images.
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    m_tabView->setIconSize(kTabImageSize);
    for (int index = 0; index < kTabCount; ++index) {
        auto image = QString::fromLatin1(kTabs[static_cast<std::size_t>(index)].image);
        // Only the second tab, Custom Rules, takes a right-to-left image, named with the suffix
        // added here.
        if (rightToLeft && index == 1) {
            image += QStringLiteral("_ar");
        }
        // The image is loaded at 18 by 18 for the dialog's device pixel ratio at this moment.
        m_tabView->setTabIcon(index, QIcon(imageNamed(image, devicePixelRatioF(), kTabImageSize)));
        // The label also describes the image to assistive technologies.
        m_tabView->tabBar()->setAccessibleTabName(index, m_tabView->tabText(index));
    }
}

// raise and activateWindow bring a dialog that is already open to the front and give it the
// keyboard; the selected tab stays as it is.
void PreferenceTabViewController::showWindow()
{
    show();
    raise();
    activateWindow();
}

void PreferenceTabViewController::updateSelected()
{
    // Adds one so that tabIndexForPreference reads the value back as this tab; the state is saved
    // at once rather than left for a later save.
    setPreference(m_hub.appState(), kPreferenceKey, m_tabView->currentIndex() + 1);
    m_hub.appState().saveData();
}

void PreferenceTabViewController::done(int result)
{
    // The tab is stored before the base class hides the window.
    updateSelected();
    QDialog::done(result);
}

bool PreferenceTabViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Any top-level widget of the application that closes stores the tab, whether it is this
    // dialog or another window.
    if (event->type() == QEvent::Close) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow()) {
            updateSelected();
        }
    }
    // After storing the tab, the event is passed on to the base filter rather than handled here.
    return QDialog::eventFilter(watched, event);
}

} // namespace qm
