#pragma once

#include "app/controls/MainViewController.h"
#include "app/controls/Popover.h"
#include "app/rules-editor/CRDomainAddViewController.h"
#include "app/rules-editor/CRFilterDetailViewController.h"
#include "app/rules-editor/core/RuleFault.h"
#include "app/shell/EditTarget.h"
#include "model/CustomRule.h"
#include "platform/NotificationCenter.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm {

class CRAddViewControllerDelegate;
class DomainListModel;
class EditorHub;
class FilePanels;

// The rule form of the custom-rule page, in place of the detail pane while it
// is open: the container sets its mode (1 a new rule of the action, 2 the
// given rule), action, rule and delegate, then asks it to set itself up. The
// button is enabled only while the input is complete; pressing it builds and
// checks the rule, has the browser compile it, stores it and asks for the
// recompilation. Main thread only.
class CRAddViewController final : public MainViewController,
                                  public CRDomainAddViewControllerDelegate,
                                  public CRFilterDetailViewControllerDelegate,
                                  public EditTarget {
    Q_OBJECT

public:
    // The hub outlives the form.
    explicit CRAddViewController(EditorHub& hub, QWidget* parent = nullptr);
    ~CRAddViewController() override;

    std::int64_t mode() const { return m_mode; }
    void setMode(std::int64_t mode) { m_mode = mode; }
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
    const std::vector<std::string>& domains() const { return m_domains; }
    FormSection shownErrorSection() const { return m_errorSection; }
    // The rule is with the browser for its check.
    bool saving() const { return m_checking; }

    QLineEdit* ruleNameTextField() const { return m_ruleNameTextField; }
    QLineEdit* urlFilterTextField() const { return m_urlFilterTextField; }
    QLineEdit* selectorTextField() const { return m_selectorTextField; }
    QLabel* urlFilterErrorTextField() const { return m_urlFilterErrorTextField; }
    QLabel* selectorErrorTextField() const { return m_selectorErrorTextField; }
    QButtonGroup* resourceSelectMatrix() const { return m_resourceSelectMatrix; }
    QButtonGroup* loadSelectMatrix() const { return m_loadSelectMatrix; }
    const std::vector<QPointer<QCheckBox>>& resourceCells() const { return m_resourceCells; }
    const std::vector<QPointer<QCheckBox>>& loadCells() const { return m_loadCells; }
    QListView* domainTableView() const { return m_domainTableView; }
    QComboBox* domainFilterPopupButton() const { return m_domainFilterPopupButton; }
    QPushButton* createButton() const { return m_createButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QToolButton* addDomainButton() const { return m_addDomainButton; }
    QToolButton* removeDomainButton() const { return m_removeDomainButton; }
    QToolButton* importWebsitesButton() const { return m_importWebsitesButton; }
    QWidget* subdomainsPanelView() const { return m_subdomainsPanelView; }
    QComboBox* subdomainsPopupButton() const { return m_subdomainsPopupButton; }
    QToolButton* filterInfoButton() const { return m_filterInfoButton; }
    QMenu* domainMenu() const { return m_domainMenu.get(); }
    Popover* popover() const { return m_popover; }
    QWidget* section(const char* objectName) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildView();
    QWidget* buildTypes(const char* name, const char* caption, const char* selectName,
                        QPointer<QButtonGroup>& select, std::vector<QPointer<QCheckBox>>& cells,
                        const std::vector<const char*>& titles);
    QWidget* buildWebsites();
    QWidget* buildButtons();
    void setupAccessibility();
    void addObservers();

    void configureView();
    void configureViewForAdd();
    void configureViewForEdit();
    void configureConstraints();
    void showSectionsForAction();
    void loadPreferences();
    void setTypes(QButtonGroup* select, const std::vector<QPointer<QCheckBox>>& cells,
                  const OptString& stored, std::size_t all, bool resources);
    void selectAction(QButtonGroup* select, const std::vector<QPointer<QCheckBox>>& cells);
    void setDomainPopupIndex(int index);
    void domainTypeChanged();
    void updateAllWebsitesItem();
    void deleteDomain();
    std::vector<int> selectedDomainRows() const;

    void showErrorMessage(FormSection section, const QString& message);
    void hideErrorMessage();
    void changeLineColors();
    void showPopover(MainViewController* content, QWidget* anchor, const QRect& rect,
                     Qt::Edge edge);
    void dismissPopover();
    void setSaveShortcutsEnabled(bool enabled);
    // Drops a running check's answer.
    void dropCheck();

    // After the checks: the browser compiles the rule, then it is stored.
    void compileAndSave(CustomRulePtr rule);
    void browserRefused(const CustomRule& rule, const std::string& reason);
    void save(const CustomRulePtr& rule);

    EditorHub& m_hub;
    std::unique_ptr<FilePanels> m_ownPanels;
    FilePanels* m_filePanels = nullptr;
    std::int64_t m_mode = 1;
    BlockerAction m_action = BlockerAction::blockContent;
    CustomRulePtr m_customRule;
    CRAddViewControllerDelegate* m_delegate = nullptr;

    FilterInfo m_filterInfo = FilterInfo::contains;
    bool m_filterRegularExpression = false;
    bool m_filterCaseSensitive = false;
    BlockerDomainType m_domainType = BlockerDomainType::allWebsites;
    FormSection m_errorSection = FormSection::none;
    std::unique_ptr<CustomRule> m_currentCustomRule;
    std::vector<std::string> m_domains;
    // Counts the checks; an answer for an older one is dropped.
    std::uint64_t m_checkGeneration = 0;
    bool m_checking = false;

    QPointer<QLineEdit> m_ruleNameTextField;
    QPointer<QLineEdit> m_urlFilterTextField;
    QPointer<QLineEdit> m_selectorTextField;
    QPointer<QWidget> m_nameTextLine;
    QPointer<QWidget> m_filterTextLine;
    QPointer<QWidget> m_selectorTextLine;
    QPointer<QLabel> m_urlFilterErrorTextField;
    QPointer<QLabel> m_selectorErrorTextField;
    QPointer<QButtonGroup> m_resourceSelectMatrix;
    QPointer<QButtonGroup> m_loadSelectMatrix;
    std::vector<QPointer<QCheckBox>> m_resourceCells;
    std::vector<QPointer<QCheckBox>> m_loadCells;
    QPointer<QListView> m_domainTableView;
    QPointer<DomainListModel> m_domainModel;
    QPointer<QWidget> m_domainTableBox;
    QPointer<QComboBox> m_domainFilterPopupButton;
    QPointer<QPushButton> m_createButton;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QPushButton> m_helpButton;
    QPointer<QToolButton> m_addDomainButton;
    QPointer<QToolButton> m_removeDomainButton;
    QPointer<QToolButton> m_importWebsitesButton;
    QPointer<QToolButton> m_filterInfoButton;
    std::unique_ptr<QMenu> m_domainMenu;
    QPointer<Popover> m_popover;
    // Return and Enter save; off while a popover takes the keys.
    std::vector<QPointer<QShortcut>> m_saveShortcuts;
    QPointer<QWidget> m_subdomainsPanelView;
    QPointer<QComboBox> m_subdomainsPopupButton;
    std::vector<QPointer<QLabel>> m_captions;
    std::vector<platform::NotificationCenter::Observation> m_observations;
};

} // namespace qm
