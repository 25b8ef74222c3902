#include "app/window/PreferencePageLayout.h"

#include "app/shell/ApplicationLanguage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qm {
namespace {

constexpr int kMargin = 24;
constexpr int kRowSpacing = 12;

} // namespace

PreferencePageLayout::PreferencePageLayout(QWidget& page)
    : m_form(new QFormLayout)
{
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_form->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    m_form->setHorizontalSpacing(kRowSpacing);
    m_form->setVerticalSpacing(kRowSpacing);
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    outer->addLayout(m_form);
    outer->addStretch(1);
}

void PreferencePageLayout::addRow(const char* title, QWidget* control)
{
    m_form->addRow(*title ? localized(title) : QString(), control);
}

void PreferencePageLayout::addRow(const char* title, QLayout* controls)
{
    m_form->addRow(*title ? localized(title) : QString(), controls);
}

void PreferencePageLayout::addNote(const char* text)
{
    auto* note = new QLabel(localized(text));
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("noteLabel"));
    m_form->addRow(note);
}

QCheckBox* makeCheckBox(const char* objectName, const char* title)
{
    auto* checkBox = new QCheckBox(localized(title));
    checkBox->setObjectName(QString::fromLatin1(objectName));
    return checkBox;
}

} // namespace qm
