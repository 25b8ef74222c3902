// The rule form's type choices: all types or chosen ones, a stored rule's
// types, and the titles the rule is built from.

#include "app/rules-editor/TypesSection.h"

#include "app/shell/ApplicationLanguage.h"
#include "model/CustomRule.h"
#include "support/qt/QtTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Kind = qm::TypesSection::Kind;
using Titles = std::vector<std::string>;

// Returns the check boxes of the named matrix widget in findChildren order; the tests rely on that
// order, with index 2 the Image cell and 6 the Script cell.
std::vector<QCheckBox*> cells(const qm::TypesSection& section, const char* matrix)
{
    const auto found =
        section.findChild<QWidget*>(QString::fromLatin1(matrix))->findChildren<QCheckBox*>();
    return {found.begin(), found.end()};
}

// The select matrix is a button group in which, as the tests below use it, id 0 means all types
// and id 1 means chosen types.
QAbstractButton* choice(const qm::TypesSection& section, const char* selectMatrix, int id)
{
    return section.findChild<QButtonGroup*>(QString::fromLatin1(selectMatrix))->button(id);
}

TEST(TypesSectionTest, ChosenTypesStartUncheckedAndAllTypesCheckEveryCell)
{
    qm::TypesSection section(Kind::resources);
    section.chooseAll();
    // The spies are created after chooseAll, so they count only the clicks that follow.
    QSignalSpy choices(&section, &qm::TypesSection::selectClicked);
    QSignalSpy clicks(&section, &qm::TypesSection::typeClicked);
    const auto matrix = cells(section, "resourceMatrix");
    ASSERT_EQ(matrix.size(), 9u);

    // Switching to chosen types enables every cell and clears it, so nothing is checked until a
    // cell is clicked.
    choice(section, "resourceSelectMatrix", 1)->click();
    for (auto* cell : matrix) {
        EXPECT_TRUE(cell->isEnabled()) << cell->text();
        EXPECT_FALSE(cell->isChecked()) << cell->text();
    }
    EXPECT_FALSE(section.anyChecked());
    // Clicking the third cell checks Image alone.
    matrix[2]->click();
    EXPECT_EQ(section.checkedTitles(), Titles{"Image"});

    // Switching back to all types disables every cell and checks all nine, so checkedTitles
    // returns every title.
    choice(section, "resourceSelectMatrix", 0)->click();
    for (auto* cell : matrix) {
        EXPECT_FALSE(cell->isEnabled()) << cell->text();
        EXPECT_TRUE(cell->isChecked()) << cell->text();
    }
    EXPECT_EQ(section.checkedTitles().size(), 9u);
    // There are two select clicks and one cell click; changing the choice does not count as a type
    // click.
    EXPECT_EQ(choices.count(), 2);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(TypesSectionTest, AStoredRuleShowsItsTypes)
{
    // The stored values are data names and the checked values are shown titles. An empty list and
    // a full list both select all types, but only the empty list leaves the cells visible.
    const struct {
        Kind kind;
        Titles stored;
        int choice;
        bool cellsShown;
        Titles checked;
    } cases[] = {
        {Kind::resources,
         {},
         0,
         true,
         {"Document", "Font", "Image", "Media", "Pop-up", "Raw", "Script", "Style Sheet", "SVG"}},
        {Kind::resources,
         {"document", "font", "image", "media", "popup", "raw", "script", "style-sheet",
          "svg-document"},
         0,
         false,
         {"Document", "Font", "Image", "Media", "Pop-up", "Raw", "Script", "Style Sheet", "SVG"}},
        {Kind::resources, {"image", "script"}, 1, true, {"Image", "Script"}},
        {Kind::loads, {"first-party", "third-party"}, 0, false, {"First Party", "Third Party"}},
        {Kind::loads, {"third-party"}, 1, true, {"Third Party"}},
    };
    for (const auto& c : cases) {
        // The trace uses the stored count because a vector of titles does not print directly.
        SCOPED_TRACE(c.stored.size());
        qm::TypesSection section(c.kind);
        section.chooseAll();
        section.showStored(c.stored);
        const bool resources = c.kind == Kind::resources;
        const char* selectMatrix = resources ? "resourceSelectMatrix" : "loadSelectMatrix";
        EXPECT_TRUE(choice(section, selectMatrix, c.choice)->isChecked());
        EXPECT_EQ(section.findChild<QWidget*>(resources ? "resourceMatrix" : "loadMatrix")
                      ->isVisibleTo(&section),
                  c.cellsShown);
        EXPECT_EQ(section.checkedTitles(), c.checked);
    }
}

TEST(TypesSectionTest, AStoredRulesTypesComeBackInAnotherLanguage)
{
    // The test stops unless an Arabic translation is available, since the check needs translated
    // titles.
    const qm::ApplicationLanguage arabic("ar");
    ASSERT_TRUE(arabic.hasTranslation());
    qm::TypesSection section(Kind::resources);
    section.chooseAll();
    section.showStored({"image", "script"});
    const auto matrix = cells(section, "resourceMatrix");
    // The cell text is translated, yet the checked state still follows the stored data names.
    EXPECT_NE(matrix[2]->text(), "Image") << "shown in Arabic";
    EXPECT_TRUE(matrix[2]->isChecked());
    EXPECT_TRUE(matrix[6]->isChecked());
    // checkedTitles returns the shown titles, and convertResourcesFromUIToData must map them back
    // to the original data names.
    EXPECT_EQ(qm::CustomRule::convertResourcesFromUIToData(section.checkedTitles()),
              (Titles{"image", "script"}));
}

} // namespace
