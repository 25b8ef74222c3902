// The custom-rule page as a screen reader reads it: the form's fields by
// their captions, the buttons by their word and what they do.

#include "EditorTestSupport.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "app/rules-editor/CRDomainAddViewController.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;

using RuleAccessibilityTest = qmtest::EditorTest;

// Returns the name a screen reader reads for the widget, or an empty string when Qt gives no
// accessible interface for it.
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The name of what a screen reader is told labels the widget.
QString labelOf(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    const auto labels = accessible ? accessible->relations(QAccessible::Label)
                                   : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    // Only the first Label relation is read; a widget with none gives an empty string.
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
}

TEST_F(RuleAccessibilityTest, TheFormsFieldsAreNamedByTheirCaptions)
{
    // Adds one rule, shows the page, then opens the add form for a blockContent rule straight from
    // the detail pane.
    addRules(kProfileID, {{"r1", "One"}});
    showPage();
    m_page->splitViewController()
        ->containerViewController()
        ->crDetailViewController()
        ->addCustomRule(BlockerAction::blockContent);
    settle();
    ASSERT_TRUE(m_hub->crAdd());
    // Each text field's accessible name and its label relation must both equal the caption beside
    // it.
    const struct {
        QWidget* field;
        const char* name;
    } cases[] = {
        {formChild<QLineEdit>("ruleNameTextField"), "Name"},
        {formChild<QLineEdit>("urlFilterTextField"), "URL Filter"},
        {formChild<QLineEdit>("selectorTextField"), "Selector"},
    };
    for (const auto& c : cases) {
        // A field that is not found fails here with its caption, before its name is read.
        ASSERT_NE(c.field, nullptr) << c.name;
        EXPECT_EQ(accessibleName(c.field), QString::fromLatin1(c.name));
        EXPECT_EQ(labelOf(c.field), QString::fromLatin1(c.name));
    }
    // A pop-up's name is its choice; its caption labels it.
    auto* scope = form().findChild<QComboBox*>(QStringLiteral("domainFilterPopupButton"));
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(labelOf(scope), "Applies To");
}

// Buttons of the same word ("Add") are told apart by their description.
TEST_F(RuleAccessibilityTest, ButtonsReadAsTheirWordAndDescribeWhatTheyDo)
{
    addRules(kProfileID, {{"r1", "One"}});
    showPage();
    auto& pane =
        *m_page->splitViewController()->containerViewController()->crDetailViewController();
    // Returns the Description text, or an empty string when the widget has no accessible
    // interface.
    const auto described = [](QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Description) : QString();
    };
    struct Case {
        QWidget* button;
        const char* name;
        const char* description;
    };
    // The pane's three buttons, each read by its word and described by what it does to a new or
    // the selected rule.
    const Case paneCases[] = {
        {pane.addButton(), "Add", "Adds a new custom rule"},
        {pane.editButton(), "Edit", "Edits the selected custom rule"},
        {pane.shareButton(), "Share", "Shares the selected custom rule"},
    };
    for (const auto& c : paneCases) {
        EXPECT_EQ(accessibleName(c.button), QString::fromLatin1(c.name));
        EXPECT_EQ(described(c.button), QString::fromLatin1(c.description));
    }
    // The block form brings two buttons named Add. The website button is also checked by its
    // description; createButton is checked by name only.
    pane.addBlockCustomRule();
    settle();
    ASSERT_TRUE(m_hub->crAdd());
    auto* addDomain = formChild<QToolButton>("addDomainButton");
    EXPECT_EQ(accessibleName(addDomain), "Add");
    EXPECT_EQ(described(addDomain), "Add a website");
    EXPECT_EQ(accessibleName(formChild<QPushButton>("createButton")), "Add");
}

} // namespace
