// The popovers worked by keys pressed on the X server (its test extension,
// as xdotool sends them), with the bridge to the screen readers on: the
// bridge holds each key press for the readers' answer, so a press comes
// turns of the event loop after its shortcut override. What has the focus is
// read as a reader is told it.

#include "AtSpiReader.h"
#include "ToolbarPopoverFixture.h"
#include "WindowTestSupport.h"
#include "app/controls/Popover.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRListViewController.h"
#include "app/rules-editor/CRSplitViewController.h"
#include "app/rules-editor/CRViewController.h"
#include "app/rules-editor/CustomRulesPage.h"
#include "app/window/DetailViewController.h"
#include "extensions/toolbar/ExtensionPopover.h"
#include "platform/Subprocess.h"
#include "support/ChildTestProcess.h"
#include "support/qt/AccessibilityWalker.h"
#include "support/qt/QtTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace {

using qmtest::AccessibilityWalker;
using qmtest::waitUntil;

// Presses and lets go of each key in turn, as a person at the keyboard.
bool pressKeys(const std::vector<std::string>& keys)
{
    std::vector<std::string> command{"/usr/bin/xdotool", "key", "--delay", "30"};
    command.insert(command.end(), keys.begin(), keys.end());
    return platform::runSubprocess(command).succeeded();
}

// Gives the window the keyboard, as the desktop does to a window that comes
// forward.
bool focusWindow(const QWidget& window)
{
    return platform::runSubprocess(
               {"/usr/bin/xdotool", "windowfocus", "--sync", std::to_string(window.winId())})
        .succeeded();
}

// Whether another program could take the keyboard now: no window of this
// one holds it.
bool keyboardFree()
{
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0) {
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    const std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> grab(
        xcb_grab_keyboard_reply(connection.get(),
                                xcb_grab_keyboard(connection.get(), 0, root, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr),
        &std::free);
    if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS) {
        return false;
    }
    xcb_ungrab_keyboard(connection.get(), XCB_CURRENT_TIME);
    xcb_flush(connection.get());
    return true;
}

// The key presses and releases that reach the object, and whether each came
// from the window system directly or was handed on later (by the bridge).
class KeysSeen final : public QObject {
public:
    struct Key {
        QEvent::Type type;
        int key;
        bool spontaneous;
    };

    explicit KeysSeen(QObject& watched) { watched.installEventFilter(this); }

    const std::vector<Key>& keys() const { return m_keys; }
    std::size_t count(QEvent::Type type, int key) const
    {
        return static_cast<std::size_t>(
            std::count_if(m_keys.begin(), m_keys.end(),
                          [&](const Key& k) { return k.type == type && k.key == key; }));
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            m_keys.push_back(
                {event->type(), static_cast<QKeyEvent*>(event)->key(), event->spontaneous()});
        }
        return false;
    }

private:
    std::vector<Key> m_keys;
};

// Waits until Qt's bridge holds each key for the listening reader's answer,
// as it does for a screen reader: a Shift pressed on the display reaches the
// focus widget handed on, not straight from the window system.
bool bridgeHoldsKeys(QWidget& focused)
{
    constexpr std::size_t kProbes = 20;
    const KeysSeen seen(focused);
    for (std::size_t probe = 1; probe <= kProbes; ++probe) {
        if (!pressKeys({"shift"}) ||
            !waitUntil([&] { return seen.count(QEvent::KeyRelease, Qt::Key_Shift) == probe; })) {
            return false;
        }
        if (!seen.keys().back().spontaneous) {
            return true;
        }
    }
    return false;
}

// The popover's list opened by Space, then Escape: the list closes, the
// popover around it stays, and the reader is told its button has the focus
// again. A second Escape closes the popover.
void expectEscapeClosesOnlyTheList(AccessibilityWalker& walker, QComboBox& list, QWidget& popover)
{
    ASSERT_TRUE(waitUntil([&] { return list.hasFocus(); }));
    ASSERT_TRUE(pressKeys({"space"}));
    ASSERT_TRUE(waitUntil([&] { return list.view()->isVisible(); }));
    const QPointer<QWidget> shown(&popover);
    const KeysSeen seen(list);

    ASSERT_TRUE(pressKeys({"Escape"}));

    // The bridge hands on a key's press before its release.
    EXPECT_TRUE(waitUntil([&] {
        return !shown || !shown->isVisible() || seen.count(QEvent::KeyRelease, Qt::Key_Escape) == 1;
    })) << "the key's press and release reached the list's button";
    ASSERT_TRUE(shown && shown->isVisible()) << "the popover closed with the list";
    EXPECT_FALSE(list.view()->isVisible());
    EXPECT_TRUE(list.hasFocus());
    EXPECT_EQ(walker.focusTold(), &list);

    ASSERT_TRUE(pressKeys({"Escape"}));
    EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
}

class RuleFormKeysTest : public qmtest::WindowTest {
protected:
    RuleFormKeysTest()
    {
        EXPECT_TRUE(m_walker.active()) << "the bridge to the screen readers is on";
        startHub();
        openWindow(&qm::makeCustomRulesPage);
        window().showWindow();
        detail().showCRView();
        window().window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window().window()));
        EXPECT_TRUE(waitUntil([&] { return m_reader.listening(); })) << m_reader.failure();
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(bridgeHoldsKeys(focused ? *focused : *window().window()));
    }

    qm::CRAddViewController& form()
    {
        return *window()
                    .window()
                    ->findChild<qm::CRViewController*>()
                    ->splitViewController()
                    ->containerViewController()
                    ->crAddViewController();
    }

    AccessibilityWalker m_walker;
    qmtest::AtSpiReader m_reader{qmtest::AtSpiReader::Work::listens};
};

TEST_F(RuleFormKeysTest, EscapeInTheFormatPopoversOpenListClosesOnlyTheList)
{
    window().window()->findChild<qm::CRViewController*>()->listViewController()->showAddView(
        nullptr, qm::RuleFormMode::newRule,
        static_cast<std::int64_t>(qm::BlockerAction::blockContent));
    ASSERT_TRUE(waitUntil([&] { return form().isVisible(); }));
    form().findChild<QToolButton*>("filterInfoButton")->click();
    qm::Popover* popover = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        popover = form().findChild<qm::Popover*>();
        return popover && popover->isVisible();
    }));
    auto* formats = popover->findChild<QComboBox*>("filterURLPopupButton");
    ASSERT_NE(formats, nullptr);
    expectEscapeClosesOnlyTheList(m_walker, *formats, *popover);
    EXPECT_TRUE(form().isVisible()) << "the form stays";
}

// The toolbar popover in this process, over a window that has the focus as
// the browser's does.
class ToolbarKeysTest : public qmtest::ToolbarPopoverTest {
protected:
    ToolbarKeysTest()
    {
        EXPECT_TRUE(m_walker.active()) << "the bridge to the screen readers is on";
        auto* layout = new QVBoxLayout(&m_browser);
        layout->addWidget(m_address);
        m_browser.setWindowTitle(QStringLiteral("Browser"));
        m_browser.resize(1000, 600);
        m_browser.show();
        m_browser.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_browser));
        m_address->setFocus();
        EXPECT_TRUE(waitUntil([&] { return m_reader.listening(); })) << m_reader.failure();
        EXPECT_TRUE(bridgeHoldsKeys(*m_address));
    }

    void startWithOpener()
    {
        start();
        m_controller->setURLOpener(m_opener);
        open();
    }

    qm::ExtensionPopover& popover() { return m_controller->popover(); }

    // The reader on the bus hears what the program tells.
    AccessibilityWalker m_walker{AccessibilityWalker::Bridge::told};
    qmtest::AtSpiReader m_reader{qmtest::AtSpiReader::Work::listens};
    QWidget m_browser;
    QLineEdit* m_address = new QLineEdit(&m_browser);
    std::shared_ptr<qmtest::RecordingURLOpener> m_opener =
        std::make_shared<qmtest::RecordingURLOpener>();
};

TEST_F(ToolbarKeysTest, EscapeInTheOpenProfileListClosesOnlyTheList)
{
    qmtest::storeStatus(1, "Default Profile,Work", "defaultProfile,work");
    startWithOpener();
    m_controller->changeActiveProfile();
    expectEscapeClosesOnlyTheList(m_walker, *outlets().profilePopupButton, popover());
    EXPECT_TRUE(qmtest::waitForCommandsOf(*m_host, "popoverClosed", 1));
}

// What another program's window names its field.
constexpr const char* kAnotherProgramsField = "Another program's field";

// Another program's window, which a test starts as a child process: its
// field has the focus, and it tells it when the window gets the keyboard
// back, as the browser's window does when the popover's popup lets go. Runs
// until the test ends it.
TEST(AnotherProgram, DISABLED_HoldsAFocusedField)
{
    // What it tells before its bridge reached the readers' bus is lost.
    const AccessibilityWalker walker{AccessibilityWalker::Bridge::told};
    ASSERT_TRUE(walker.active());
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setAccessibleName(QString::fromLatin1(kAnotherProgramsField));
    window.setWindowTitle(QStringLiteral("Another program"));
    window.resize(600, 400);
    window.show();
    window.activateWindow();
    field->setFocus();
    QApplication::exec();
}

// Whether the reader heard an event since the first `since` that names the
// message (as its node's name or description), of the kind when one is given.
bool heardNaming(const qmtest::AtSpiReader& reader, std::size_t since, const QString& message,
                 const char* event = nullptr)
{
    const auto heard = reader.heard();
    const std::string text = message.toStdString();
    return std::any_of(heard.begin() + static_cast<std::ptrdiff_t>(std::min(since, heard.size())),
                       heard.end(), [&](const qmtest::AtSpiReader::Heard& one) {
                           return (!event || one.event == event) &&
                                  (one.name.find(text) != std::string::npos ||
                                   one.description.find(text) != std::string::npos);
                       });
}

// What the reader heard since the first `since`, for messages.
std::string heardSince(const qmtest::AtSpiReader& reader, std::size_t since)
{
    std::string told;
    const auto heard = reader.heard();
    for (std::size_t index = since; index < heard.size(); ++index) {
        told += "\n  " + heard[index].event + ": " + heard[index].name + " (" +
                heard[index].description + ")";
    }
    return told;
}

// The name of the last focus the reader heard; empty for none.
std::string lastFocusHeard(const qmtest::AtSpiReader& reader)
{
    const auto heard = reader.heard();
    const auto last = std::find_if(heard.rbegin(), heard.rend(),
                                   [](const auto& one) { return one.event == "focus"; });
    return last == heard.rend() ? std::string() : last->name;
}

// Where the window the popover opens over lives: in this process, or in
// another, as the browser's does, the popover then being the only window of
// its process.
class ToolbarPickingKeysTest : public ToolbarKeysTest, public testing::WithParamInterface<bool> {
protected:
    ~ToolbarPickingKeysTest() override
    {
        if (m_anotherProgram && m_anotherProgram->started()) {
            ::kill(m_anotherProgram->pid(), SIGTERM);
            EXPECT_TRUE(m_anotherProgram->endsWithin(std::chrono::seconds(30)));
        }
    }

    // The browser's window in another process, which has the keyboard.
    void startAnotherProgram()
    {
        m_browser.hide();
        const std::size_t since = m_reader.heard().size();
        m_anotherProgram = std::make_unique<qmtest::ChildTestProcess>(
            "AnotherProgram.DISABLED_HoldsAFocusedField");
        ASSERT_TRUE(m_anotherProgram->started());
        ASSERT_TRUE(waitUntil([&] {
            return heardNaming(m_reader, since, QString::fromLatin1(kAnotherProgramsField),
                               "focus");
        })) << heardSince(m_reader, since);
    }

    std::unique_ptr<qmtest::ChildTestProcess> m_anotherProgram;
};

INSTANTIATE_TEST_SUITE_P(Browser, ToolbarPickingKeysTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& where) {
                             return where.param ? "InThisProcess" : "InAnotherProcess";
                         });

// While the page picks, the panel's Cancel and Done take the keys: Tab goes
// between them and Escape is Cancel. The reader hears Cancel last, though the
// window beneath told its own focus as the popover's popup let go.
TEST_P(ToolbarPickingKeysTest, TheKeysReachCancelAndDoneWhileThePagePicks)
{
    if (!GetParam()) {
        startAnotherProgram();
    }
    startWithOpener();
    const std::size_t since = m_reader.heard().size();
    m_controller->visualBlockAction();
    ASSERT_TRUE(
        waitUntil([&] { return m_controller->visiblePanel() == qm::PopoverPanel::visual; }));
    auto* cancel = outlets().visualCancelButton;
    auto* done = outlets().visualDoneButton;
    EXPECT_TRUE(waitUntil([&] { return m_walker.focusTold() == cancel; }))
        << "the panel's first button has the focus";
    if (!GetParam()) {
        // Whether the window beneath tells its focus again as the popup lets
        // go depends on the X server's focus events; where it does, it is
        // heard before Cancel.
        EXPECT_TRUE(waitUntil([&] {
            return lastFocusHeard(m_reader) == cancel->text().toStdString();
        })) << "the reader heard:"
            << heardSince(m_reader, since);
    }

    ASSERT_TRUE(pressKeys({"Tab"}));
    EXPECT_TRUE(waitUntil([&] { return m_walker.focusTold() == done; }));
    ASSERT_TRUE(pressKeys({"Tab"}));
    EXPECT_TRUE(waitUntil([&] { return m_walker.focusTold() == cancel; }));
    EXPECT_EQ(m_address->text(), QString()) << "no key reached the browser";

    ASSERT_TRUE(pressKeys({"Escape"}));
    EXPECT_TRUE(waitUntil([&] { return m_controller->visiblePanel() == qm::PopoverPanel::main; }));
    EXPECT_TRUE(qmtest::waitForCommandsOf(*m_host, "dispatchMessage", 3));
    EXPECT_EQ(qmtest::commandsOf(*m_host, "dispatchMessage").back()["name"], "VisualCancel");
}

// Each panel that replaces another is heard with its message (Qt's bridge
// passes no announcement on): the focus the popover moves into it comes to
// the reader with the message.
TEST_F(ToolbarKeysTest, EachPanelIsHeardWithItsMessage)
{
    qmtest::storeStatus(1, "Default Profile,Work", "defaultProfile,work");
    startWithOpener();
    const auto& o = outlets();
    const struct {
        const char* what;
        std::int64_t panel;
        std::function<void()> show;
        QLabel* message;
        std::function<void()> leave;
    } cases[] = {
        {"visual selection", qm::PopoverPanel::visual, [&] { m_controller->visualBlockAction(); },
         o.visualMessageLabel, [&] { m_controller->visualCancelAction(); }},
        {"website question", qm::PopoverPanel::website, [&] { m_controller->blockWebsiteAction(); },
         o.websiteMessageLabel, [&] { m_controller->websiteCancelAction(); }},
        {"profile choice", qm::PopoverPanel::profile, [&] { m_controller->changeActiveProfile(); },
         o.profileMessageLabel, [&] { m_controller->profileCancelAction(); }},
        {"reloading", qm::PopoverPanel::reloading,
         [&] { m_controller->changeToolbarImage(qm::ToolbarImageState::reloading); },
         o.reloadTitleLabel,
         [&] { m_controller->changeToolbarImage(qm::ToolbarImageState::blockingOn); }},
        {"error", qm::PopoverPanel::error,
         [&] {
             m_controller->endUnchangedAction({"QuillmereTestDomain", 1, "refused"});
         },
         o.errorMessageLabel, [&] { m_controller->errorDoneAction(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t since = m_reader.heard().size();
        c.show();
        ASSERT_TRUE(waitUntil([&] { return m_controller->visiblePanel() == c.panel; }));
        const QString message = c.message->text();
        ASSERT_FALSE(message.isEmpty());
        EXPECT_TRUE(waitUntil([&] { return heardNaming(m_reader, since, message, "focus"); }))
            << "the reader heard no focus with " << message
            << ", only:" << heardSince(m_reader, since);
        // Announced too, for a bridge that passes announcements on.
        ASSERT_FALSE(m_walker.alerts().empty());
        EXPECT_EQ(m_walker.alerts().back(), message.toStdString());
        c.leave();
        ASSERT_TRUE(
            waitUntil([&] { return m_controller->visiblePanel() == qm::PopoverPanel::main; }));
    }

    // Once it let go of the keyboard, a panel that replaces another is still
    // told, and the keys stay where the desktop gave them.
    m_controller->openAppAction();
    ASSERT_TRUE(waitUntil(keyboardFree));
    ASSERT_TRUE(focusWindow(m_browser));
    ASSERT_TRUE(waitUntil([&] { return m_address->hasFocus(); }));
    const std::size_t since = m_reader.heard().size();
    m_controller->changeToolbarImage(qm::ToolbarImageState::reloading);
    ASSERT_TRUE(
        waitUntil([&] { return m_controller->visiblePanel() == qm::PopoverPanel::reloading; }));
    const QString reloading = o.reloadTitleLabel->text();
    EXPECT_TRUE(waitUntil([&] { return heardNaming(m_reader, since, reloading); }))
        << heardSince(m_reader, since);
    EXPECT_EQ(m_walker.alerts().back(), reloading.toStdString());
    EXPECT_TRUE(m_address->hasFocus());
    EXPECT_EQ(m_walker.focusTold(), m_address);
    EXPECT_TRUE(keyboardFree());
}

// "Open Quillmere" leaves the popover open, and the keys go to the window
// that comes forward (here the browser's, focused as the desktop would).
TEST_F(ToolbarKeysTest, OpenQuillmereLetsGoOfTheKeyboard)
{
    startWithOpener();
    ASSERT_FALSE(keyboardFree()) << "the open popover holds the keyboard";
    m_controller->openAppAction();
    EXPECT_EQ(m_opener->urls(), std::vector<std::string>{"quillmere://open"});
    ASSERT_TRUE(waitUntil(keyboardFree));
    EXPECT_FALSE(popover().holdsKeys());

    ASSERT_TRUE(focusWindow(m_browser));
    ASSERT_TRUE(pressKeys({"q"}));
    EXPECT_TRUE(waitUntil([&] { return m_address->text() == QStringLiteral("q"); }));
    EXPECT_TRUE(popover().isVisible()) << "the popover stays open";
    EXPECT_TRUE(m_controller->popoverVisible());
    EXPECT_TRUE(qmtest::commandsOf(*m_host, "popoverClosed").empty());

    // Presented again, it takes the keys back.
    open();
    EXPECT_TRUE(popover().holdsKeys());
    EXPECT_FALSE(keyboardFree());
}

} // namespace
