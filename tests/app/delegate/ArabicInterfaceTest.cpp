/*
 * Puts the interface in Arabic, builds the application's windows, menus and alerts, and collects
 * every text they show: titles, tool tips, labels, buttons, fields, combo items, tab titles and
 * model cells. SeenTexts stores each text with a location string, and `english()` reports those
 * that `readsInEnglish` flags. That check first removes the allowed names and lowercase host
 * names, then looks for any Latin letter. `showAlert` presents a recorded alert through the real
 * Qt presenter. It inspects the box from a zero-delay timer, because `runModal` only returns once
 * the box is closed.
 */
#include "WindowTestSupport.h"
#include "app/delegate/AppDelegate.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/NetworkReachability.h"
#include "app/shell/QtAlertPresenter.h"
#include "app/window/AboutWindow.h"
#include "app/window/CustomWindow.h"
#include "app/window/MainSplitViewController.h"
#include "app/window/PreferenceTabViewController.h"
#include "app/window/ProfileViewController.h"
#include "platform/BuildInfo.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

// Walks every window, menu and alert of the program in Arabic: no text a
// person sees may still read in English. Names stay Latin: the program's and
// its maker's, the platform services' and host names.
namespace {

using qm::SplitViewAction;

// Removed from a text before the Latin-letter check, so Arabic that contains one of these names
// still counts as translated.
constexpr const char* kLatinNames[] = {"Quillmere", "iCloud",    "Safari",
                                       "SVG",       "App Store", "macOS"};

// What a person sees of the widget and its visible children, each text with
// where it was found.
class SeenTexts {
public:
    // Records the title only when the root is a window. It then records the root and each
    // descendant that would be visible if the root were shown. Hidden pages and widgets add
    // nothing. Each location is `where` followed by the widget's object name.
    void addWidgetTree(QWidget& root, const QString& where)
    {
        if (root.isWindow()) {
            add(root.windowTitle(), where + QStringLiteral(" title"));
        }
        QList<QWidget*> widgets = root.findChildren<QWidget*>();
        // The root goes first so its own texts are recorded. It is exempt from the visibility
        // check below, which only judges descendants against the root.
        widgets.prepend(&root);
        for (QWidget* widget : widgets) {
            if (widget != &root && !widget->isVisibleTo(&root)) {
                continue;
            }
            addWidget(*widget, where + QLatin1Char(' ') + widget->objectName());
        }
    }

    // Records the menu title, then the text of each visible, non-separator action. It recurses
    // into submenus with the location extended by " > " and the action text, so a nested item's
    // location reads as the chain of titles that leads to it.
    void addMenu(QMenu& menu, const QString& where)
    {
        add(menu.title(), where);
        for (QAction* action : menu.actions()) {
            if (action->isSeparator() || !action->isVisible()) {
                continue;
            }
            add(action->text(), where + QStringLiteral(" > ") + action->text());
            if (action->menu()) {
                addMenu(*action->menu(), where + QStringLiteral(" > ") + action->text());
            }
        }
    }

    // The texts that still read in English, with where they were seen.
    std::vector<std::string> english() const
    {
        std::vector<std::string> found;
        for (const auto& [text, where] : m_texts) {
            if (readsInEnglish(text)) {
                found.push_back((where + QStringLiteral(": ") + text).toStdString());
            }
        }
        return found;
    }

    // Counts the recorded non-blank texts, duplicates included. A test uses it to show that the
    // walk actually found something.
    std::size_t count() const { return m_texts.size(); }

    // Takes the text by value, so the removals below never change the caller's string. Example:
    // "حظر news.example.com" loses the host and keeps only Arabic, so the result is false. "حظر
    // Website" keeps "Website", because the host pattern is lowercase and needs a dot, so the
    // result is true.
    static bool readsInEnglish(QString text)
    {
        for (const char* name : kLatinNames) {
            text.remove(QLatin1String(name));
        }
        text.remove(QLatin1String(platform::build_info::kMakerName));
        // Matches lowercase labels joined by at least one dot. A single word or a capitalised name
        // is not a host. Both patterns are static, so each is compiled once.
        static const QRegularExpression host(QStringLiteral("[a-z0-9-]+(\\.[a-z0-9-]+)+"));
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        text.remove(host);
        return text.contains(latin);
    }

private:
    // Every widget's tool tip is checked. Then exactly one branch, tried in this order, picks the
    // shown texts by widget kind: label or button text, a line edit's text and placeholder, every
    // combo item, every tab title, or each cell's display and tool tip in an item view's model.
    void addWidget(QWidget& widget, const QString& where)
    {
        add(widget.toolTip(), where + QStringLiteral(" tool tip"));
        if (auto* label = qobject_cast<QLabel*>(&widget)) {
            add(label->text(), where);
        } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
            add(button->text(), where);
        } else if (auto* field = qobject_cast<QLineEdit*>(&widget)) {
            add(field->text(), where);
            add(field->placeholderText(), where + QStringLiteral(" placeholder"));
        } else if (auto* popup = qobject_cast<QComboBox*>(&widget)) {
            for (int index = 0; index < popup->count(); ++index) {
                add(popup->itemText(index), where);
            }
        } else if (auto* tabs = qobject_cast<QTabBar*>(&widget)) {
            for (int index = 0; index < tabs->count(); ++index) {
                add(tabs->tabText(index), where);
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(&widget); view && view->model()) {
            const auto* model = view->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                for (int column = 0; column < model->columnCount(); ++column) {
                    add(model->index(row, column).data(Qt::DisplayRole).toString(), where);
                    add(model->index(row, column).data(Qt::ToolTipRole).toString(), where);
                }
            }
        }
    }

    // Blank and whitespace-only texts are dropped, so they neither raise `count()` nor get
    // checked.
    void add(const QString& text, const QString& where)
    {
        if (!text.trimmed().isEmpty()) {
            m_texts.emplace_back(text, where);
        }
    }

    // Pairs of text and location in the order they were found. Repeats are kept.
    std::vector<std::pair<QString, QString>> m_texts;
};

// A message box as the program shows the alert, walked once it is up.
struct ShownAlert {
    SeenTexts texts;
    // Stays left-to-right if the box was never inspected, so a missing box also fails the
    // direction check.
    Qt::LayoutDirection direction = Qt::LeftToRight;
    // True only when the main text is right-to-left and the informative text is either empty or
    // right-to-left as well, as QString judges each text's direction.
    bool textsRightToLeft = false;
};

// The inspection is queued before `runModal`, which blocks in the box's own event loop. The queued
// lambda runs inside that loop, walks the active modal QMessageBox, and rejects it so that
// `runModal` returns.
ShownAlert showAlert(const qm::Alert& alert)
{
    ShownAlert shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed ASSERT here only leaves the lambda, but gtest still records the failure for the
        // test.
        ASSERT_NE(box, nullptr);
        shown.texts.addWidgetTree(*box, QStringLiteral("alert"));
        shown.direction = box->layoutDirection();
        shown.textsRightToLeft =
            box->text().isRightToLeft() &&
            (box->informativeText().isEmpty() || box->informativeText().isRightToLeft());
        box->reject();
    });
    qm::QtAlertPresenter presenter;
    presenter.runModal(alert);
    return shown;
}

// The hub factory starts the shared test hub only when the delegate asks for it and returns
// `m_hub`. Reachability is a Qt monitor with no parent. The workspace is given paths under
// /nonexistent.
class ArabicInterfaceTest : public qmtest::WindowTest {
protected:
    ArabicInterfaceTest()
        : m_delegate(qm::AppDelegate::Parts{
              [this] {
                  startHub();
                  return m_hub;
              },
              [] { return std::make_unique<qm::QtNetworkReachability>(nullptr); }, &m_workspace})
    {
    }

    // Follows the application's start order. The main window, opened on the custom rules page, is
    // handed to the delegate after will-finish and before did-finish.
    void launch()
    {
        m_delegate.applicationWillFinishLaunching();
        openWindow(&qm::makeCustomRulesPage);
        m_delegate.setWindowController(&window());
        m_delegate.applicationDidFinishLaunching();
    }

    // Made first, so that every window is built in Arabic.
    const qm::ApplicationLanguage m_language{"ar"};
    platform::Workspace m_workspace{"/nonexistent/opener", "/nonexistent/application"};
    qm::AppDelegate m_delegate;
};

// Each of the four pages is shown through its main menu action and walked after `processEvents`,
// so the switch has taken effect. After the pages, the walk covers the menu bar's menus, the
// profile list menu, every preferences tab and the About window.
TEST_F(ArabicInterfaceTest, NoWindowOrMenuShowsEnglish)
{
    // Without a loaded Arabic translation every text would fail, so the test stops here.
    ASSERT_TRUE(m_language.hasTranslation());
    launch();
    SeenTexts seen;
    QWidget& main = *window().window();
    for (const auto& [action, name] : {std::pair{SplitViewAction::showAT, "ads and trackers"},
                                       std::pair{SplitViewAction::showSM, "annoyances"},
                                       std::pair{SplitViewAction::showWR, "web resources"},
                                       std::pair{SplitViewAction::showCR, "custom rules"}}) {
        m_delegate.mainMenu()->action(action)->trigger();
        QApplication::processEvents();
        seen.addWidgetTree(main, QStringLiteral("main window, ") + QLatin1String(name));
    }
    for (QAction* action : window().window()->menuBar()->actions()) {
        if (action->menu()) {
            seen.addMenu(*action->menu(), QStringLiteral("main menu"));
        }
    }
    // Brings the list menu's items up to date before they are walked, because `addMenu` skips
    // actions that are not visible.
    window().sidebar()->validateListMenu();
    seen.addMenu(*window().sidebar()->listMenu(), QStringLiteral("profile menu"));

    m_delegate.showApplicationWindow(qm::ApplicationWindow::preferences);
    auto* preferences = m_delegate.preferencesWindow();
    ASSERT_NE(preferences, nullptr);
    // Each tab is made current before walking, because `addWidgetTree` skips pages that are not
    // visible. Locations number the tabs from 1.
    for (int tab = 0; tab < preferences->tabView()->count(); ++tab) {
        preferences->tabView()->setCurrentIndex(tab);
        seen.addWidgetTree(*preferences, QStringLiteral("preferences tab %1").arg(tab + 1));
    }
    m_delegate.showApplicationWindow(qm::ApplicationWindow::about);
    ASSERT_NE(m_delegate.aboutWindow(), nullptr);
    seen.addWidgetTree(*m_delegate.aboutWindow(), QStringLiteral("about"));

    // More than 100 texts rules out a walk that found almost nothing and so passed without
    // checking anything.
    EXPECT_GT(seen.count(), 100u);
    EXPECT_EQ(seen.english(), std::vector<std::string>{});
}

// Two answers are queued, one for each of the two alerts expected from removing a profile and
// deleting all profiles. The recorded alerts are then shown by the real Qt presenter to check
// their language and direction.
TEST_F(ArabicInterfaceTest, TheProfileAlertsAreArabicAndRightToLeft)
{
    launch();
    m_alerts->answer(1001);
    m_alerts->answer(1001);
    window().sidebar()->removeProfile();
    window().sidebar()->deleteAllProfiles();
    ASSERT_EQ(m_alerts->shown().size(), 2u);
    for (const auto& alert : m_alerts->shown()) {
        const ShownAlert shown = showAlert(alert);
        EXPECT_EQ(shown.texts.english(), std::vector<std::string>{}) << alert.messageText;
        EXPECT_EQ(shown.direction, Qt::RightToLeft) << alert.messageText;
        EXPECT_TRUE(shown.textsRightToLeft) << alert.messageText;
    }
}

// English phrases are flagged. Arabic alone, Arabic with an allowed name, and Arabic with a
// lowercase host pass. Arabic with a capitalised Latin word is flagged.
TEST(ArabicTextTest, OnlyLatinNamesAndHostsMayStayLatin)
{
    const struct {
        const char* text;
        bool english;
    } cases[] = {
        {"Delete All Profiles", true}, {"حذف كل الملفات", false},       {"حول Quillmere", false},
        {"مزامنة iCloud", false},      {"حظر news.example.com", false}, {"حظر Website", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SeenTexts::readsInEnglish(QString::fromUtf8(c.text)), c.english) << c.text;
    }
}

} // namespace
