#pragma once

#include "app/controls/BusyWhile.h"
#include "app/controls/CustomSearchField.h"
#include "app/controls/MainViewController.h"
#include "app/controls/ToldMessage.h"
#include "app/rules-editor/CRAddViewControllerDelegate.h"
#include "app/rules-editor/CRDetailViewControllerDelegate.h"
#include "app/rules-editor/CRListViewControllerDelegate.h"
#include "app/rules-editor/ListSelection.h"
#include "app/rules-editor/RuleFormMode.h"
#include "app/rules-editor/RuleListLoader.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/rules-editor/core/ListCommandRows.h"
#include "app/rules-editor/core/ListMenuValidation.h"
#include "app/rules-editor/core/PasteMerge.h"
#include "app/rules-editor/core/RuleStatusChange.h"
#include "app/shell/EditTarget.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/ReloadOperation.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class EditorHub;
class SharingServicePicker;
struct SWCloudSync;

// What the list's work depends on; tests lower the counts and give a queue
// they can wait for.
struct ListOptions {
    // Loading more rules than this puts the sidebar into its progress state.
    std::int64_t loadProgress = 50'000;
    // Deleting several rules from a longer list shows progress.
    std::size_t deleteProgress = 20'000;
    // Enabling or disabling more selected rules than this shows progress.
    std::size_t statusProgress = 15'000;
    // Where the stores are read; none for the default global queue.
    platform::DispatchQueue* workQueue = nullptr;
};

// The queue the options name, else the default global queue.
platform::DispatchQueue& workQueue(const ListOptions& options);

// The left column of the custom-rule page: the selected profile's rules,
// newest first, a search field above them, and a message in place of the
// rows when there are none or a search finds nothing. Selecting a row shows
// its rule in the detail pane through the delegate (the page); opening the
// form locks the list until the form closes.
//
// Rows are read on a global queue and swapped in on the main thread just
// before the table resets; only the newest load or search is shown.
// Notification handlers run on the main thread. Main thread only.
//
// The search is in CRListSearch.cpp, what the list does for the detail
// pane's requests and the form's answers in CRListCallbacks.cpp.
//
// The commands (CRListCommands.cpp) come from the context menu, the Edit
// menu (the list is an EditTarget), the Delete keys, a double click and the
// detail pane; which rows they act on, which rules change and what is
// selected after are decided in core/ (ListCommandRows, RuleStatusChange,
// RuleDuplicate, ListMenuValidation, PasteMerge). Those that change rules
// save them and have the hub recompile the profile's custom rules; on the
// active profile they refuse while the browser reports the content blocker
// disabled ("blockerAlert").
class CRListViewController final : public MainViewController,
                                   public CRDetailViewControllerDelegate,
                                   public CRAddViewControllerDelegate,
                                   public EditTarget {
    Q_OBJECT

public:
    static constexpr int kWidth = 220;
    static constexpr int kFullScreenWidth = 300;
    static constexpr int kSearchingFadeMilliseconds = 300;
    // After a single delete, the row that took the deleted one's place is
    // selected this late; after other commands the table takes the focus.
    static constexpr double kReselectDelaySeconds = 0.45;
    static constexpr double kFocusDelaySeconds = 0.1;

    CRListViewController(std::shared_ptr<EditorHub> hub, const ListOptions& options,
                         QWidget* parent = nullptr);
    ~CRListViewController() override;

    // What shows the pane and the form; set before viewDidLoad().
    void setDelegate(CRListViewControllerDelegate* delegate) { m_delegate = delegate; }

    // Colours, observers and the first load of the selected profile's rules.
    void viewDidLoad() override;
    void setupColors() override;
    QSize sizeHint() const override;

    void showDetailView(const CustomRulePtr& rule, bool animated);
    // Opens the form for a new rule of the action, or for the rule.
    void showAddView(const CustomRulePtr& rule, RuleFormMode mode, std::int64_t action);
    // The busy state: table and search field disabled, the hub told; with
    // show the sidebar too ("crBeginProgress"). Leaving it always posts
    // "crEndProgress".
    void beginProgress(bool show);
    void endProgress();
    // The search field's action (Return, or its clear button).
    void searchFieldAction();
    // Reloads the whole list for the selected profile, the newest rule
    // selected.
    void profileChanged();
    void willEnterFullScreen();
    void willExitFullScreen();

    // The rule of the clicked row, else of the selected row; null for none.
    CustomRulePtr customRuleForClickedRow() const;
    // The rule of the (last) selected row; null for none.
    CustomRulePtr customRuleForSelectedRow() const;
    // The rules of the selected rows, in row order.
    std::vector<CustomRulePtr> customRulesForSelectedRows() const;
    const std::vector<CustomRulePtr>& customRules() const;

    // Commands.

    // Enables and retitles the context menu's items (when it opens).
    void validateListMenu();
    // The context menu's item of the command.
    QAction* listAction(ListCommand command) const;
    // Runs the command if the list takes it now.
    void performCommand(ListCommand command);
    bool validateEditCommand(EditCommand command) const override;
    void performEditCommand(EditCommand command) override;
    // One selected row: that row, at once. Several: the selected rows, after
    // the user confirmed.
    void deleteCustomRule(int row);
    // Deletes the selected row (the Edit menu, the Delete keys).
    void deleteSelectedRule();

    // The detail pane's requests.
    void addCustomRuleDetailAction(BlockerAction action) override;
    void editCustomRuleDetailAction() override;
    // Shares the selected rules as a file through the share menu under the
    // sender; the file is removed however sharing ends.
    void shareCustomRuleDetailAction(QWidget* sender) override;

    // "Custom Rules.quillmere" in the application's folder; empty without one.
    static std::filesystem::path sharedCustomRulesPath();
    SharingServicePicker* sharePicker() const;

    int selectedIndex() const { return m_selectedIndex; }
    bool detailHidden() const { return m_detailHidden; }
    bool isActive() const { return m_active; }
    // The list column's width (220, or 300 in full screen).
    int widthConstraint() const { return m_widthConstraint; }

    RuleListView* tableView() const { return m_tableView; }
    RuleListModel* model() const { return m_model; }
    CustomSearchField* searchField() const { return m_searchField; }
    QLabel* messageLabel() const { return m_messageLabel; }
    QMenu* listMenu() const { return m_listMenu.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The pane and the form reach these through their interfaces.
    bool rulesUnread() const override { return m_rulesUnread; }
    QWidget* focusAfterPaneWork() const override;
    // The form's answers.
    void customRuleAdded(const CustomRulePtr& rule) override;
    void customRuleUpdated(const CustomRulePtr& rule) override;
    void customRuleCancelled() override;

    void buildView();
    // Return searches, the clear button and Escape empty the field, Ctrl+F
    // reaches it, and leaving it may end the search.
    void connectSearchField();
    void setupAccessibility();
    void addObservers();
    void setWidthConstraint(int width);

    std::string selectedProfileID() const;
    // Starts a load of the selected profile's rules; `loaded` runs after the
    // rows were swapped in.
    void loadRules(std::function<void()> loaded);
    // A load that could not read the profile's rules: never shown as a
    // profile without rules; the person is told.
    void showUnreadRules(const std::string& profileID);
    void takeRules(std::vector<CustomRulePtr> rules);
    // The end of a reload: the rows and the message states, then `selected`.
    // Behind the open form, finishReloadBehindForm() instead.
    void finishReload(bool resetSelectedIndex, const std::function<void()>& select);
    // The rows changed behind the open form: it stays with its text, and its
    // answer selects; a form the rows no longer fit is cancelled.
    void finishReloadBehindForm();
    // Selects the remembered rule (restore) or the first one.
    void restoreSelection(bool scroll, bool restore);
    // Selects one row alone: -1 stands for the clicked row, else the selected
    // row, else row 0. With scroll the row goes to the top.
    void selectTableIndex(int row, bool scroll);
    // Scrolls so that the row stands at the top.
    void scrollTable(int row);
    void loadEmptyView();
    void unLoadEmptyView();
    void loadNoResultsView();
    void unLoadResultsView();
    void syncChangesNotification(const SWCloudSync& changes);
    void extensionUpdateNotification(const std::optional<std::string>& command, bool select);
    void showSearchResults(std::vector<CustomRulePtr> rules);
    void tableViewSelectionDidChange();
    void searchFieldEnded();
    // The field's clear button and Escape: the text goes; the results stay
    // until the editing ends.
    void clearSearchField();
    void startProgress();
    void finishProgress();
    // While the form is open both stay disabled, whatever else ends.
    void setSearchFieldEnabled(bool enabled);
    void setTableEnabled(bool enabled);
    // What every answer of the form does first: the strip hidden, the table
    // usable and focused again.
    void formClosed();

    // The table's rows as the commands see them.
    ListRows listRows() const;
    // The list as the menu items see it, now.
    ListMenuState menuState() const;
    void buildListMenu();
    // A double click on a row with one row selected edits it.
    void doubleTapAction();
    // The menu's edit: the form on a copy of the clicked (else selected) rule.
    void editCustomRuleMenuAction();
    void editCustomRule();
    // A copy of the clicked (else selected) rule at the top, under a new
    // identifier and "%@ Duplicate"; nothing is recompiled.
    void duplicateCustomRuleMenuAction();
    void duplicateCustomRule();
    // Deletes the clicked row, else the selected row.
    void removeCustomRuleMenuAction();
    // Enables or disables the clicked rule (one selected row) or the
    // selected rules.
    void statusAction(ListCommand command);
    // The selected rules onto the clipboard (at most 999).
    void copy();
    // The clipboard's rules into the profile: new rules on top, website
    // rules folded into the profile's rule of their action. Merging and
    // writing run on the work queue; the list stays busy until the rows
    // show the result.
    void paste();
    // Writes the selected rules to a file the user chooses.
    void exportCustomRules();
    // Removes the shared file, if there is one.
    static void removeSharedCustomRules();
    // A changing command on the active profile while the browser reports the
    // content blocker disabled posts "blockerAlert" and goes no further.
    bool blockerAllowsChanges();
    void recompile(ReloadOperation operation, const std::vector<CustomRulePtr>& rules);
    void deleteOneRule(int row);
    void deleteSelectedRules();
    // What the list shows once rules were deleted from `firstRow` on.
    void showAfterDelete(int firstRow);
    // Saves and recompiles the change. The row's image fades to its new
    // state; several rules change while the list is busy.
    void changeOneStatus(const RuleStatusChange& change, int row);
    void changeSelectedStatus(const RuleStatusChange& change, const ListRows& rows);
    // `turnedOff`: the added rules the browser cannot use, stored off and
    // named in an alert.
    void finishPaste(const BlockerProfilePtr& profile, const PastePlan& plan,
                     const std::vector<CustomRulePtr>& turnedOff, bool wasEmpty);
    // A paste the store did not take, or whose stored rules could not be
    // read: nothing pasted, the clipboard kept to paste again.
    void endFailedPaste();
    void focusTableLater();

    std::shared_ptr<EditorHub> m_hub;
    const ListOptions m_options;
    // The page holds the list, so its delegate outlives it.
    CRListViewControllerDelegate* m_delegate = nullptr;

    int m_selectedIndex = -1;
    bool m_detailHidden = false;
    // What the open form was opened for: the profile shown and, in edit mode,
    // the rule.
    std::string m_formProfileID;
    std::optional<std::string> m_formRuleID;
    bool m_active = false;
    // Holds the focus while the list's work or the sidebar's keeps it disabled.
    std::optional<BusyWhile> m_busy;
    // The profile whose rules the rows are, and whether they could not be read.
    std::string m_rulesProfileID;
    bool m_rulesUnread = false;
    int m_widthConstraint = kWidth;

    QPointer<RuleListModel> m_model;
    QPointer<RuleListView> m_tableView;
    QPointer<CustomSearchField> m_searchField;
    QPointer<QLabel> m_messageLabel;
    // The message as the table's description while it stands in for the rows.
    ToldMessage m_message{nullptr, nullptr};
    std::unique_ptr<QMenu> m_listMenu;
    std::vector<std::pair<ListCommand, QPointer<QAction>>> m_listActions;
    QPointer<SharingServicePicker> m_sharePicker;

    RuleListLoader m_loader;
    std::vector<platform::NotificationCenter::Observation> m_observations;
};

} // namespace qm
