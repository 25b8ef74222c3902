// The rule form's text fields: their rows, messages and what they report.

#include "app/rules-editor/NameFilterSection.h"

#include "support/qt/QtTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qm::FormSection;

// Finds a message label by object name. It is nullptr when no such label exists, which the ASSERT
// in the test catches.
QLabel* message(const qm::NameFilterSection& section, const char* objectName)
{
    return section.findChild<QLabel*>(QString::fromLatin1(objectName));
}

TEST(NameFilterSectionTest, AMessageShowsUnderItsOwnFieldAndHidesAsAPlaceholder)
{
    // The section is never shown, so visibility is checked with isVisibleTo against the section,
    // not with isVisible.
    qm::NameFilterSection section;
    auto* filterMessage = message(section, "urlFilterErrorTextField");
    auto* selectorMessage = message(section, "selectorErrorTextField");
    ASSERT_TRUE(filterMessage && selectorMessage);

    section.showMessage(FormSection::selector, QStringLiteral("Wrong selector."));
    EXPECT_TRUE(selectorMessage->isVisibleTo(&section));
    EXPECT_EQ(selectorMessage->text(), "Wrong selector.");
    EXPECT_FALSE(filterMessage->isVisibleTo(&section));

    // After hideMessages, a message for FormSection::none appears under no field. Each label stays
    // hidden and keeps its placeholder text, No Message.
    section.hideMessages();
    section.showMessage(FormSection::none, QStringLiteral("Nowhere."));
    for (auto* label : {filterMessage, selectorMessage}) {
        EXPECT_FALSE(label->isVisibleTo(&section)) << label->objectName();
        EXPECT_EQ(label->text(), "No Message") << label->objectName();
    }
}

TEST(NameFilterSectionTest, TheNameRowStaysWhileTheOthersAreHidden)
{
    qm::NameFilterSection section;
    // With the first flag false and the second true, the filter row hides and the selector row
    // shows. The name row stays shown either way.
    section.showRows(false, true);
    const auto shown = [&](const char* row) {
        return section.findChild<QWidget*>(QString::fromLatin1(row))->isVisibleTo(&section);
    };
    EXPECT_TRUE(shown("nameStackView"));
    EXPECT_FALSE(shown("filterStackView"));
    EXPECT_TRUE(shown("selectorStackView"));
}

TEST(NameFilterSectionTest, TypingAndTheFormatButtonAreReported)
{
    qm::NameFilterSection section;
    QSignalSpy edits(&section, &qm::NameFilterSection::textEdited);
    QSignalSpy formats(&section, &qm::NameFilterSection::filterFormatRequested);
    // The two typed characters give the two edits counted below; setText from code adds none.
    QTest::keyClicks(section.urlFilterTextField(), QStringLiteral("ad"));
    section.ruleNameTextField()->setText(QStringLiteral("Set by the form"));
    EXPECT_EQ(edits.count(), 2) << "only what the user typed";
    section.filterInfoButton()->click();
    EXPECT_EQ(formats.count(), 1);
}

} // namespace
