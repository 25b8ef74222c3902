#pragma once

#include "app/controls/BusyWhile.h"
#include "app/controls/MainViewController.h"
#include "app/controls/Popover.h"
#include "app/controls/ThemedViews.h"
#include "app/rules-editor/CRDomainAddViewController.h"
#include "app/rules-editor/CRFilterDetailViewController.h"
#include "app/rules-editor/RuleFormMode.h"
#include "app/rules-editor/core/RuleFault.h"
#include "app/shell/EditTarget.h"
#include "model/CustomRule.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class AppliesToSection;
class CRAddViewControllerDelegate;
class EditorHub;
class FilePanels;
class NameFilterSection;
class TypesSection;
class WebsitesSection;

// The rule form of the custom-rule page, in place of the detail pane while it
// is open: the container sets its mode (a new rule of the action or the
// given rule), action, rule and delegate, then asks it to set itself up. The
// button is enabled only while the input is complete; pressing it builds and
// checks the rule, has the browser compile it, stores it and asks for the
// recompilation (CRAddRuleSaving.cpp). The website list's steps are in
// CRAddWebsites.cpp. The form is made of its sections (name
// and filter, resource and load types, websites, applies-to); it keeps the
// rule's state and decides what the user's steps in them do. Main thread only.
class CRAddViewController final : public MainViewController,
                                  public CRDomainAddViewControllerDelegate,
                                  public CRFilterDetailViewControllerDelegate,
                                  public EditTarget {
    Q_OBJECT

public:
    // The hub outlives the form.
    explicit CRAddViewController(EditorHub& hub, QWidget* parent = nullptr);
    ~CRAddViewController() override;

    RuleFormMode mode() const { return m_mode; }
    void setMode(RuleFormMode mode) { m_mode = mode; }
    std::int64_t action() const { return rawValue(m_action); }
    void setAction(std::int64_t action) { m_action = static_cast<BlockerAction>(action); }
    const CustomRulePtr& customRule() const { return m_customRule; }
    void setCustomRule(CustomRulePtr rule) { m_customRule = std::move(rule); }
    // The list, which outlives the form; none tells nobody.
    CRAddViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(CRAddViewControllerDelegate* delegate) { m_delegate = delegate; }

    // The panels the website import opens (tests script them); they outlive
    // the form. None: the platform's.
    void setFilePanels(FilePanels* panels);

    // A fresh showing for the mode, action and rule set before.
    void setup();

    // The button's action: build, check, compile, store.
    void addRule();
    // The confirmation of a new rule for every address and resource type
    // (asksRuleAlert): it confirms at once and shows nothing. Without a
    // completion it does nothing.
    void showRuleAlert(BlockerAction action, const std::function<void(bool)>& completionHandler);
    void cancel();
    void addDomainAction();
    void editDomainAction(int row);
    void removeDomainAction();
    void filterFormatAction();
    void importWebsitesAction();
    // The lines of an imported website list, in the order the service sent them.
    void websitesImported(const std::vector<std::string>& lines, bool includeSubdomains);
    void validateDataForButton();
    void setupColors() override;

    void domainAdded(const std::string& entry) override;
    void domainEdited(const std::string& entry, int index, const std::string& original) override;
    void domainCancelled() override;
    void urlInfoChanged(FilterInfo filterInfo) override;
    void formatRegularExpressionChanged(bool value) override;
    void formatCaseSensitiveChanged(bool value) override;

    // The Edit menu: Delete removes the selected websites while the website
    // table has the focus; the form takes no other command.
    bool validateEditCommand(EditCommand command) const override;
    void performEditCommand(EditCommand command) override;

    FilterInfo filterInfo() const { return m_filterInfo; }
    bool filterRegularExpression() const { return m_filterRegularExpression; }
    bool filterCaseSensitive() const { return m_filterCaseSensitive; }
    BlockerDomainType domainType() const { return m_domainType; }
    const std::vector<std::string>& domains() const;
    // The section whose message is shown (none: no message).
    struct ErrorData {
        FormSection section = FormSection::none;
    };
    const ErrorData& errorData() const { return m_errorData; }
    FormSection shownErrorSection() const { return m_errorData.section; }
    // Whether the section's message is the one shown.
    bool checkErrorMessage(FormSection section) const;
    // The format choices the rule is built with: its filter format, flags
    // and scope.
    const CustomRule& currentCustomRule() const { return *m_currentCustomRule; }
    // The rule is with the browser for its check.
    bool saving() const { return m_checking; }

private:
    // A preference of the application state is non-zero.
    bool preference(std::string_view key) const;
    void buildView();
    QWidget* buildSections();
    QWidget* buildButtons();
    void connectSections();
    // Hands the form's view the fields it colours.
    void connectAddView();
    // The focused input's line in the accent, the others plain; focus
    // elsewhere leaves no input current.
    void changeLineColors(QWidget* focused);
    void addShortcuts();
    void setupAccessibility();
    void addObservers();

    void configureView();
    void configureViewForAdd();
    void configureViewForEdit();
    void configureConstraints();
    void showSectionsForAction();
    void loadPreferences();
    // In a new rule the preferences' format flags follow their changes.
    void preferenceChangeNotification();
    // The choices between all and chosen types, and a type's check cell
    // (the section has set its cells): a shown message goes, and the button
    // follows the types left.
    void resourceSelectAction();
    void loadSelectAction();
    void resourceAction();
    void loadAction();
    // The website popover for a new entry, unless a popover is shown.
    void addDomain();
    void domainTypeChanged();
    // "All websites" can be chosen only while no website is listed.
    void updateAllWebsitesItem();
    // The first website of a rule for all websites makes it one for the
    // specified websites.
    void specifyWebsitesOnceListed();
    void deleteDomain();

    void showErrorMessage(FormSection section, const QString& message);
    void hideErrorMessage();
    void showPopover(MainViewController* content, QWidget* anchor, const QRect& rect,
                     Qt::Edge edge);
    void dismissPopover();
    void setFormShortcutsEnabled(bool enabled);
    // Drops a running check's answer.
    void dropCheck();

    // After the checks: the browser compiles the rule, then it is stored.
    void compileAndSave(CustomRulePtr rule);
    void browserRefused(const CustomRule& rule, const std::string& reason);
    // The message under the faulty field, which takes the focus (the website
    // list for a section of none); Add stays disabled until the next change.
    void refuseRule(FormSection section, const QString& message);
    void save(const CustomRulePtr& rule);
    // A save the store did not take.
    void storeRefused();

    EditorHub& m_hub;
    std::unique_ptr<FilePanels> m_ownPanels;
    FilePanels* m_filePanels = nullptr;
    RuleFormMode m_mode = RuleFormMode::newRule;
    BlockerAction m_action = BlockerAction::blockContent;
    CustomRulePtr m_customRule;
    CRAddViewControllerDelegate* m_delegate = nullptr;

    FilterInfo m_filterInfo = FilterInfo::contains;
    bool m_filterRegularExpression = false;
    bool m_filterCaseSensitive = false;
    BlockerDomainType m_domainType = BlockerDomainType::allWebsites;
    ErrorData m_errorData;
    std::unique_ptr<CustomRule> m_currentCustomRule;
    // Counts the checks; an answer for an older one is dropped.
    std::uint64_t m_checkGeneration = 0;
    bool m_checking = false;
    // Holds the focus while Add is disabled for the check.
    std::optional<BusyWhile> m_checkBusy;

    // Holds the form's sections and colours their texts and lines.
    QPointer<CRAddView> m_crAddView;
    QPointer<NameFilterSection> m_nameFilter;
    QPointer<TypesSection> m_resourceTypes;
    QPointer<TypesSection> m_loadTypes;
    QPointer<WebsitesSection> m_websites;
    QPointer<AppliesToSection> m_appliesTo;
    QPointer<QPushButton> m_createButton;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QPushButton> m_helpButton;
    QPointer<Popover> m_popover;
    // Return and Enter save, Escape cancels; off while a popover takes the keys.
    std::vector<QPointer<QShortcut>> m_formShortcuts;
    std::vector<platform::NotificationCenter::Observation> m_observations;
};

} // namespace qm
