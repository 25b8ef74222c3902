/*
 * Lays out a preference page as a form inside a vertical box with margins, and gives the pages
 * some shared helpers. The constructor installs the box on the page. The object itself keeps only
 * a pointer to the form, which the page's layouts own, so it can be a short-lived local.
 * shareLabelColumn runs over finished pages and widens every title label to the widest one.
 */
#include "app/window/PreferencePageLayout.h"

#include "app/shell/ApplicationLanguage.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace qm {
namespace {

constexpr int kMargin = 24;
constexpr int kPreferenceRowSpacing = 12;

} // namespace

PreferencePageLayout::PreferencePageLayout(QWidget& page)
    : m_form(new QFormLayout)
{
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_form->setFormAlignment(Qt::AlignLeading | Qt::AlignTop);
    // Controls keep their natural width instead of stretching across the page.
    m_form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_form->setHorizontalSpacing(kPreferenceRowSpacing);
    m_form->setVerticalSpacing(kPreferenceRowSpacing);
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    outer->addLayout(m_form);
    // The stretch takes any extra height, so the rows stay at the top.
    outer->addStretch(1);
}

namespace {

// A row's title, aligned as the interface reads even when it starts with a
// Latin name ("iCloud:").
QString rowTitle(const char* title)
{
    // Checks only the first character, so "" gives a null QString and the row gets no title text.
    return *title ? inInterfaceDirection(localized(title)) : QString();
}

} // namespace

void PreferencePageLayout::addRow(const char* title, QWidget* control)
{
    m_form->addRow(rowTitle(title), control);
}

void PreferencePageLayout::addRow(const char* title, QLayout* controls)
{
    m_form->addRow(rowTitle(title), controls);
}

void PreferencePageLayout::addNote(const char* text)
{
    auto* note = new QLabel(localized(text));
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("noteLabel"));
    // A row with only a widget spans both columns.
    m_form->addRow(note);
}

// Two passes: the width has to be the maximum over every page before any label gets it. For labels
// of 90 and 120 pixels, both get a minimum of 120. Only QLabel titles count.
void shareLabelColumn(const std::vector<QWidget*>& pages)
{
    std::vector<QLabel*> labels;
    int width = 0;
    for (QWidget* page : pages) {
        for (const QFormLayout* form : page->findChildren<QFormLayout*>()) {
            for (int row = 0; row < form->rowCount(); ++row) {
                const QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
                if (auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr) {
                    // The title keeps beside its control in the wider column.
                    label->setAlignment(form->labelAlignment());
                    labels.push_back(label);
                    width = std::max(width, label->sizeHint().width());
                }
            }
        }
    }
    for (QLabel* label : labels) {
        label->setMinimumWidth(width);
    }
}

QCheckBox* makeCheckBox(const char* objectName, const char* title)
{
    auto* checkBox = new QCheckBox(localized(title));
    checkBox->setObjectName(QString::fromLatin1(objectName));
    return checkBox;
}

} // namespace qm
