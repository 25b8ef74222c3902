// The custom-rule form as a screen reader reads it: its fields by their
// captions.

#include "EditorTestSupport.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRDetailViewController.h"
#include "app/rules-editor/CRDomainAddViewController.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;

using RuleAccessibilityTest = qmtest::EditorTest;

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
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
}

TEST_F(RuleAccessibilityTest, TheFormsFieldsAreNamedByTheirCaptions)
{
    addRules(kProfileID, {{"r1", "One"}});
    showPage();
    m_page->splitViewController()
        ->containerViewController()
        ->crDetailViewController()
        ->addCustomRule(BlockerAction::blockContent);
    settle();
    ASSERT_TRUE(m_hub->crAdd());
    const struct {
        QWidget* field;
        const char* name;
    } cases[] = {
        {formChild<QLineEdit>("ruleNameTextField"), "Name"},
        {formChild<QLineEdit>("urlFilterTextField"), "URL Filter"},
        {formChild<QLineEdit>("selectorTextField"), "Selector"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.field, nullptr) << c.name;
        EXPECT_EQ(accessibleName(c.field), QString::fromLatin1(c.name));
        EXPECT_EQ(labelOf(c.field), QString::fromLatin1(c.name));
    }
    // A pop-up's name is its choice; its caption labels it.
    auto* scope = form().findChild<QComboBox*>(QStringLiteral("domainFilterPopupButton"));
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(labelOf(scope), "Applies To");
}

} // namespace
