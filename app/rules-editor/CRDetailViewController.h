#pragma once

#include "app/controls/BusyWhile.h"
#include "app/controls/MainViewController.h"
#include "app/controls/ThemedViews.h"
#include "app/core/FileDataHandler.h"
#include "app/rules-editor/core/DetailPresentation.h"
#include "model/CustomRule.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qm {

class CRDetailViewControllerDelegate;
class DomainListModel;
class EditorHub;

// The right-hand column of the custom-rule page while the form is closed: the
// rule shown read-only as a stack of sections (name, URL filter, selector,
// resource and load types, websites, their scope) with the add, edit and
// share buttons, or without a rule the empty state's message (and, for the
// default profile, the examples button). The container sets the rule, the
// row count and the delegate, then asks it to configure itself. Main thread
// only.
class CRDetailViewController final : public MainViewController {
    Q_OBJECT

public:
    // The hub outlives the pane.
    explicit CRDetailViewController(EditorHub& hub, QWidget* parent = nullptr);
    ~CRDetailViewController() override;

    const CustomRulePtr& customRule() const { return m_customRule; }
    // The detail view colours the name after the same rule.
    void setCustomRule(CustomRulePtr rule);
    std::int64_t rows() const { return m_rows; }
    void setRows(std::int64_t rows) { m_rows = rows; }
    // The list, which outlives the pane; none asks nobody.
    CRDetailViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(CRDetailViewControllerDelegate* delegate) { m_delegate = delegate; }

    // Fills the pane from the rule, or shows the empty state.
    void configureView();

    // The "+" button's action: the add menu opens above the button, on its
    // leading edge.
    void addCustomRule();
    // The add menu's eight commands ask the delegate for a rule of their
    // action; the secure ones need the browser's services level 3.
    void addBlockCustomRule();
    void addHideCustomRule();
    void addIgnoreCustomRule();
    void addCookiesCustomRule();
    void addBlockWebsitesCustomRule();
    void addIgnoreContentCustomRule();
    void addSecureCustomRule();
    void addSecureContentCustomRule();
    // What each of them does with its action.
    void addCustomRule(BlockerAction action);
    void editCustomRule();
    void shareCustomRule();
    void addExamples();

    void setupColors() override;

    QLabel* nameTextField() const { return m_nameTextField; }
    QLabel* messageLabel() const { return m_messageLabel; }
    QLabel* urlFilterTextField() const { return m_urlFilterTextField; }
    QLabel* domainFilterTextField() const { return m_domainFilterTextField; }
    QToolButton* addButton() const { return m_addButton; }
    QPushButton* editButton() const { return m_editButton; }
    QToolButton* shareButton() const { return m_shareButton; }
    QPushButton* addExamplesButton() const { return m_addExamplesButton; }
    QMenu* addMenu() const { return m_addMenu.get(); }
    QListView* domainTableView() const { return m_domainTableView; }
    QScrollArea* scrollArea() const { return m_scrollArea; }

private:
    void buildView();
    // The sections, their labels handed to the detail view, which colours
    // them.
    QWidget* buildSections();
    QWidget* buildButtons();
    void setupAccessibility();
    void addObservers();
    void show(const DetailPresentation& shown);
    void setButtonsEnabled(bool add, bool edit, bool share);
    // A profile operation of the sidebar starts or ends.
    void beginProgress();
    void endProgress();
    void examplesImportEnded(bool added);

    EditorHub& m_hub;
    CustomRulePtr m_customRule;
    std::int64_t m_rows = 0;
    CRDetailViewControllerDelegate* m_delegate = nullptr;

    // Holds the pane's fields and colours them from the palette.
    QPointer<CRDetailView> m_crDetailView;
    QPointer<QWidget> m_nameView;
    QPointer<QLabel> m_nameTextField;
    QPointer<QLabel> m_messageLabel;
    QPointer<QWidget> m_detailStackView;
    QPointer<QWidget> m_filterStackView;
    QPointer<QWidget> m_selectorStackView;
    QPointer<QWidget> m_resourceStackView;
    QPointer<QWidget> m_loadStackView;
    QPointer<QWidget> m_domainStackView;
    QPointer<QWidget> m_domainFilterStackView;
    QPointer<QLabel> m_urlFilterTextField;
    QPointer<QLabel> m_urlFilterSelectionTextField;
    QPointer<QLabel> m_urlFilterInfoTextField;
    QPointer<QLabel> m_selectorTextField;
    QPointer<QLabel> m_resourceSelectionTextField;
    QPointer<QLabel> m_resourceTextField;
    QPointer<QLabel> m_loadSelectionTextField;
    QPointer<QLabel> m_loadTextField;
    QPointer<QLabel> m_domainFilterTextField;
    QPointer<QScrollArea> m_scrollArea;
    QPointer<QListView> m_domainTableView;
    QPointer<QWidget> m_domainTableBox;
    QPointer<DomainListModel> m_domainModel;
    QPointer<QToolButton> m_addButton;
    QPointer<QPushButton> m_editButton;
    QPointer<QToolButton> m_shareButton;
    QPointer<QPushButton> m_addExamplesButton;
    // Told how the last examples import ended (the handler holds it weakly).
    std::shared_ptr<FileDataHandlerDelegate> m_examplesImport;
    // Holds the focus while the sidebar's work or the examples import keeps
    // buttons disabled.
    std::optional<BusyWhile> m_busy;
    std::unique_ptr<QMenu> m_addMenu;
    // The sections' captions, values and detail lines, aligned to the
    // leading edge.
    std::vector<QPointer<QLabel>> m_sectionLabels;
    std::vector<platform::NotificationCenter::Observation> m_observations;
};

} // namespace qm
