/*
 * Builds one type section of the rule form and keeps its two controls in step: a radio group
 * choosing all or specific types, and a grid of check boxes, one for each entry of kResourceKinds
 * or kLoadKinds. The constructor adds the caption, then the choice, then the grid to the form
 * column, which makeChoice and makeMatrix reach through layout(). A stored rule comes in through
 * showStored and the user's choice through selectAction. The form reads the result back through
 * checkedTitles or anyChecked, which compare and return the cells' localized text.
 */
#include "app/rules-editor/TypesSection.h"

#include "app/controls/CustomColor.h"
#include "app/controls/CustomView.h"
#include "app/controls/ThemedViews.h"
#include "app/rules-editor/FormWidgets.h"
#include "app/shell/ApplicationLanguage.h"
#include "model/CustomRule.h"
#include "model/RuleKinds.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qm {
namespace {

// Button ids in the radio group, which are also what checkedId() returns.
constexpr int kAllTypes = 0;
constexpr int kChosenTypes = 1;
// Cells fill rows left to right, three per row; for example, the type at index 7 goes to row 2,
// column 1.
constexpr int kColumns = 3;

struct KindNames {
    const char* section;
    const char* captionName;
    const char* caption;
    const char* selectMatrix;
    const char* matrix;
};

// Gives the object names for the section's widgets and its English caption; the resources kind
// gets the resource names, and every other kind gets the load names.
KindNames namesOf(TypesSection::Kind kind)
{
    return kind == TypesSection::Kind::resources
               ? KindNames{"resourceStackView", "resourceNameTextField", "Resource Types",
                           "resourceSelectMatrix", "resourceMatrix"}
               : KindNames{"loadStackView", "loadNameTextField", "Load Types", "loadSelectMatrix",
                           "loadMatrix"};
}

// Gives English titles in the kind table's order; makeMatrix localizes each one as it builds the
// cell.
std::vector<std::string> titlesOf(TypesSection::Kind kind)
{
    std::vector<std::string> titles;
    const auto add = [&](const auto& kinds) {
        for (const auto& each : kinds) {
            titles.emplace_back(each.english);
        }
    };
    if (kind == TypesSection::Kind::resources) {
        add(kResourceKinds);
    } else {
        add(kLoadKinds);
    }
    return titles;
}

} // namespace

TypesSection::TypesSection(Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
{
    // makeChoice casts layout() to QVBoxLayout, so the column made here must be this widget's
    // vertical layout, and it must exist before makeChoice runs.
    auto* column = makeFormColumn(*this, namesOf(kind).section);
    auto* caption = makeFormCaption(namesOf(kind).captionName, namesOf(kind).caption);
    m_caption = caption;
    column->addWidget(caption);
    const QFont font = formTextFont();
    // Each part is appended to the layout in turn, so the choice sits above the grid.
    makeChoice(font);
    makeMatrix(font);
}

void TypesSection::makeChoice(const QFont& font)
{
    // Parented to the section, so it is deleted with the section, and the QPointer member then
    // reads null.
    m_selectMatrix = new QButtonGroup(this);
    m_selectMatrix->setObjectName(QString::fromLatin1(namesOf(m_kind).selectMatrix));
    auto* choices = new QHBoxLayout;
    for (const auto& [id, title] :
         {std::pair{kAllTypes, "All"}, std::pair{kChosenTypes, "Specific"}}) {
        auto* choice = new QRadioButton(localized(title));
        choice->setFont(font);
        // Both sections offer "All" and "Specific": a screen reader hears
        // the section's caption with each.
        choice->setAccessibleName(localized(namesOf(m_kind).caption) + QStringLiteral(": ") +
                                  localized(title));
        // The id, not the button's position, is what checkedId() and idClicked report.
        m_selectMatrix->addButton(choice, id);
        choices->addWidget(choice);
    }
    choices->addStretch();
    static_cast<QVBoxLayout*>(layout())->addLayout(choices);
    // idClicked follows user clicks, not the setChecked calls in chooseAll and showStored, so
    // those calls do not run selectAction or emit selectClicked.
    connect(m_selectMatrix, &QButtonGroup::idClicked, this, &TypesSection::selectAction);
}

void TypesSection::makeMatrix(const QFont& font)
{
    // Created without a parent; the addWidget call at the end reparents it into this section.
    m_matrix = new QWidget;
    m_matrix->setObjectName(QString::fromLatin1(namesOf(m_kind).matrix));
    auto* grid = new QGridLayout(m_matrix);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto titles = titlesOf(m_kind);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // The cell's text is the localized title, which showStored compares against and
        // checkedTitles returns.
        auto* cell = new QCheckBox(localized(titles[i].c_str()));
        cell->setFont(font);
        m_cells.emplace_back(cell);
        grid->addWidget(cell, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
        // clicked fires on user toggles only, so the programmatic setChecked calls leave
        // typeClicked quiet.
        connect(cell, &QCheckBox::clicked, this, &TypesSection::typeClicked);
    }
    layout()->addWidget(m_matrix);
}

void TypesSection::chooseAll()
{
    m_selectMatrix->button(kAllTypes)->setChecked(true);
    // The cells stay checked but disabled, so checkedTitles still returns every type while the
    // user cannot uncheck any.
    for (const auto& cell : m_cells) {
        cell->setChecked(true);
        cell->setEnabled(false);
    }
    animateHiding(*m_matrix, false);
}

void TypesSection::showStored(const std::vector<std::string>& names)
{
    // An empty list returns early and leaves whatever the section showed before.
    if (names.empty()) {
        return;
    }
    // Matched by count only: for a kind with 9 cells, 9 stored names select All and hide the grid,
    // while 8 select Specific; in the All case the cells themselves are left as they were.
    if (names.size() == m_cells.size()) {
        m_selectMatrix->button(kAllTypes)->setChecked(true);
        animateHiding(*m_matrix, true);
        return;
    }
    m_selectMatrix->button(kChosenTypes)->setChecked(true);
    animateHiding(*m_matrix, false);
    // Stored names are converted to interface titles so they can be compared with the cells' text;
    // a name with no matching cell checks nothing.
    const auto chosen = m_kind == Kind::resources ? CustomRule::convertResourcesFromDataToUI(names)
                                                  : CustomRule::convertLoadsFromDataToUI(names);
    for (const auto& cell : m_cells) {
        cell->setEnabled(true);
        cell->setChecked(std::ranges::find(chosen, cell->text().toStdString()) != chosen.end());
    }
}

void TypesSection::selectAction()
{
    // checkedId() is -1 when no button is checked, which counts as All here.
    const bool chosen = m_selectMatrix->checkedId() == kChosenTypes;
    for (const auto& cell : m_cells) {
        cell->setEnabled(chosen);
        cell->setChecked(!chosen);
    }
    // The grid is shown in both cases, so a grid that showStored hid reappears once the user
    // picks.
    animateHiding(*m_matrix, false);
    // Emitted after the cells are updated, so handlers see the new checks.
    emit selectClicked();
}

std::vector<std::string> TypesSection::checkedTitles() const
{
    std::vector<std::string> titles;
    for (const auto& cell : m_cells) {
        if (cell->isChecked()) {
            // Collects localized titles, not stored names; with All chosen every cell is checked,
            // so every title comes back.
            titles.push_back(cell->text().toStdString());
        }
    }
    return titles;
}

bool TypesSection::anyChecked() const
{
    return std::ranges::any_of(m_cells, [](const auto& cell) { return cell->isChecked(); });
}

void TypesSection::setupColors()
{
    setTextColor(m_caption, CustomColor::tableFooterColor());
    for (const auto& cell : m_cells) {
        setTextColor(cell, CustomColor::currentLabelColor());
    }
    for (auto* button : m_selectMatrix->buttons()) {
        setTextColor(button, CustomColor::currentLabelColor());
    }
}

// Writes only the view's field for this section's kind; the other kind's field is left for its own
// section.
void TypesSection::connectAddView(CRAddView& view) const
{
    (m_kind == Kind::resources ? view.resourceNameTextField : view.loadNameTextField) = m_caption;
}

} // namespace qm
