#pragma once

#include "app/window/CustomWindow.h"
#include "app/window/DetailViewController.h"
#include "app/window/MainSplitViewController.h"
#include "app/window/ProfileViewController.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <memory>
#include <string_view>

namespace qm {

class WindowHub;

// The main window's controller: it makes the window (930 by 695, centred a
// little above the middle of the screen, titled "Quillmere"), its split view
// of the sidebar and the detail pane, installs the hub's access for the
// controls, and keeps the hub's description widths in step with the window's
// width. The window is restorable: its frame and state, saved in the
// application state's restoration under kRestorationIdentifier when the
// application quits, come back at the next start, on a screen that exists.
// Main thread only.
class MainWindowViewController final : public QObject {
    Q_OBJECT

public:
    static constexpr std::string_view kRestorationIdentifier =
        "com.kestrelmoor.Quillmere.MainWindow";

    explicit MainWindowViewController(WindowHub& hub,
                                      DetailViewController::PageFactory customRulesPage = {},
                                      ProfileViewController::Services sidebarServices = {},
                                      QObject* parent = nullptr);
    ~MainWindowViewController() override;

    CustomWindow* window() const { return m_window.get(); }
    MainSplitViewController* splitViewController() const { return m_splitViewController; }
    DetailViewController* detailViewController() const { return m_detailViewController; }
    ProfileViewController* sidebar() const { return m_sidebar; }

    double width() const { return m_width; }
    double height() const { return m_height; }

    // Shows the window in front and makes it the active one.
    void showWindow();

    // The proposed size, unchanged; the hub's description widths follow its
    // width.
    QSize windowWillResize(QSize proposed);

    // Keeps the window's frame and state in the application state, which is
    // saved; runs when the application is about to quit.
    void saveWindowState();

protected:
    // Logs the window's first paint ("The main window was drawn").
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidLoad();
    // The frame and state saved by saveWindowState, placed on a screen that
    // exists; nothing without a saved one.
    void restoreWindowState();

    WindowHub& m_hub;
    double m_width = 0;
    double m_height = 0;
    std::unique_ptr<CustomWindow> m_window;
    QPointer<MainSplitViewController> m_splitViewController;
    QPointer<DetailViewController> m_detailViewController;
    QPointer<ProfileViewController> m_sidebar;
};

} // namespace qm
