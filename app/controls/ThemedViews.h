#pragma once

#include "app/controls/CustomSwitch.h"
#include "app/controls/CustomView.h"
#include "model/BlockerTypes.h"
#include "model/CustomRule.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

namespace qm {

// The themed views of the main application's pages. Each holds weak outlets
// to what it colours (the page that builds the widgets sets them) and colours
// them in setupColors().

// A plain background area.
class BackgroundView final : public CustomView {
    Q_OBJECT
public:
    explicit BackgroundView(QWidget* parent = nullptr);
    void setupColors() override;
};

// A panel with a title header.
class ContainerView final : public CustomView {
    Q_OBJECT
public:
    explicit ContainerView(QWidget* parent = nullptr);
    void setupColors() override;

    QPointer<QWidget> titleHeaderLabel;
};

// The profile sidebar: its header colour and image follow the appearance and
// the preference "sidebarAppearance" (again whenever the hub changes); under
// the light appearance with 2 it takes a dark appearance of its own.
class ProfileListView final : public CustomView {
    Q_OBJECT
public:
    explicit ProfileListView(QWidget* parent = nullptr);
    void setupColors() override;

    // The view's own appearance: none (it follows the window) or vibrant dark.
    const QString& viewAppearance() const { return m_viewAppearance; }
    // The name of the image the header shows.
    const QString& profilesImageName() const { return m_profilesImageName; }

    QPointer<QWidget> titleHeaderLabel;
    QPointer<QWidget> profileVisualEffectView;
    QPointer<QLabel> profilesImageView;

private:
    void showProfilesImage(const QString& name);
    void setViewAppearance(const QString& name);

    QString m_viewAppearance;
    QString m_profilesImageName;
};

// The custom-rule list.
class CRListView final : public CustomView {
    Q_OBJECT
public:
    explicit CRListView(QWidget* parent = nullptr);
    void setupColors() override;

    QPointer<QWidget> messageLabel;
};

// An option page: its title and, switch by switch, the name, the
// description and the switch (the page's table names them). The three
// pages' views below share it.
class OptionView : public CustomView {
    Q_OBJECT
public:
    struct Row {
        QPointer<QWidget> nameTextField;
        QPointer<QWidget> descriptionTextField;
        QPointer<CustomSwitch> control;
    };

    explicit OptionView(QWidget* parent = nullptr);
    void setupColors() override;

    QPointer<QWidget> titleTextField;
    std::vector<Row> rows;
};

// The Ads and Trackers page.
class ATView final : public OptionView {
    Q_OBJECT
public:
    using OptionView::OptionView;
};

// The Annoyances page.
class SMView final : public OptionView {
    Q_OBJECT
public:
    using OptionView::OptionView;
};

// The Web Resources page.
class WRView final : public OptionView {
    Q_OBJECT
public:
    using OptionView::OptionView;
};

// The colour that marks a custom rule of the action; none for an action
// without one.
std::optional<QColor> customRuleActionColor(BlockerAction action);

// The custom-rule detail: the rule's name takes the colour of its action.
class CRDetailView final : public CustomView {
    Q_OBJECT
public:
    explicit CRDetailView(QWidget* parent = nullptr);
    void setupColors() override;

    // The rule shown, set by the editor.
    CustomRulePtr customRule;
    QPointer<QWidget> nameTextField;
    QPointer<QWidget> urlFilterNameTextField;
    QPointer<QWidget> selectorNameTextField;
    QPointer<QWidget> resourceNameTextField;
    QPointer<QWidget> loadNameTextField;
    QPointer<QWidget> domainNameTextField;
    QPointer<QWidget> domainNameHeaderTextField;
    QPointer<QWidget> domainSubdomainHeaderTextField;
    QPointer<QWidget> domainFilterNameTextField;
    QPointer<QWidget> urlFilterTextField;
    QPointer<QWidget> urlFilterSelectionTextField;
    QPointer<QWidget> urlFilterInfoTextField;
    QPointer<QWidget> selectorTextField;
    QPointer<QWidget> resourceSelectionTextField;
    QPointer<QWidget> resourceTextField;
    QPointer<QWidget> loadSelectionTextField;
    QPointer<QWidget> loadTextField;
    QPointer<QWidget> domainFilterTextField;
    QPointer<QWidget> domainTableBox;
    QPointer<QWidget> messageLabel;
};

// The custom-rule form: the line under the field with the focus takes the
// accent, the others the separator colour.
class CRAddView final : public CustomView {
    Q_OBJECT
public:
    explicit CRAddView(QWidget* parent = nullptr);
    void setupColors() override;
    // Colours the three underlines for the field that has the focus (none: all
    // separators; a field other than the three inputs: unchanged).
    void changeLineColors(QWidget* field);
    void setCurrentRespononder(QWidget* field) { currentRespononder = field; }

    // The form field that last took the focus, set by the form.
    QPointer<QWidget> currentRespononder;
    QPointer<QWidget> ruleNameNameTextField;
    QPointer<QWidget> urlFilterNameTextField;
    QPointer<QWidget> selectorNameTextField;
    QPointer<QWidget> resourceNameTextField;
    QPointer<QWidget> loadNameTextField;
    QPointer<QWidget> domainNameTextField;
    QPointer<QWidget> domainNameHeaderTextField;
    QPointer<QWidget> domainSubdomainHeaderTextField;
    QPointer<QWidget> domainFilterNameTextField;
    QPointer<QWidget> urlFilterErrorTextField;
    QPointer<QWidget> selectorErrorTextField;
    QPointer<QWidget> ruleNameTextField;
    QPointer<QWidget> urlFilterTextField;
    QPointer<QWidget> selectorTextField;
    QPointer<QWidget> domainTableBox;
    QPointer<QWidget> nameTextLine;
    QPointer<QWidget> filterTextLine;
    QPointer<QWidget> selectorTextLine;
};

// The About window.
class AboutView final : public CustomView {
    Q_OBJECT
public:
    explicit AboutView(QWidget* parent = nullptr);
    void setupColors() override;

    QPointer<QWidget> quillmereTextField;
    QPointer<QWidget> quillmereVersionTextField;
    QPointer<QWidget> copyrightTextField;
    QPointer<QWidget> contactLinkField;
    QPointer<QWidget> rateLinkField;
};

} // namespace qm
