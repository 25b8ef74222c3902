/*
 * Builds the rule form's three text rows in one column and is the form's handle on them: the
 * constructor creates the captions, fields, lines and the two hidden fault messages through
 * makeRow and this file's small factories, keeping each in a QPointer member. Later calls show or
 * hide the filter and selector rows, put a fault under one field, reset the messages and colours,
 * and hand every widget to the form's view. User edits in any field and clicks on the format
 * button leave as the section's two signals.
 */
#include "app/rules-editor/NameFilterSection.h"

#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/controls/CustomView.h"
#include "app/controls/ThemedViews.h"
#include "app/controls/ToldMessage.h"
#include "app/rules-editor/FormWidgets.h"
#include "app/rules-editor/LeadingEdge.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qm {
namespace {

// Point size of both fault messages, drawn at medium weight.
constexpr double kNameFilterMessageFontSize = 12;
// The text each message holds while hidden; hideMessages puts it back after a fault was shown.
const char* const kNoMessage = "No Message";

// A field with neither frame nor macOS focus ring, so the row's line beneath it is the field's
// only edge.
QLineEdit* makeEntry(const char* objectName)
{
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(objectName));
    field->setFont(formTextFont());
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    return field;
}

// A one-pixel strip under a field; it gets no colour here, since the form's view colours it after
// connectAddView.
QWidget* makeLine(const char* objectName)
{
    auto* line = new QWidget;
    line->setObjectName(QString::fromLatin1(objectName));
    line->setFixedHeight(1);
    return line;
}

// Hidden and holding the placeholder until showMessage fills it; word wrap lets a long fault run
// over several lines beneath its field.
QLabel* makeMessage(const char* objectName)
{
    auto* label = new QLabel(QString::fromLatin1(kNoMessage));
    label->setObjectName(QString::fromLatin1(objectName));
    label->setFont(
        CustomFont::fontWithSizeAndWeight(kNameFilterMessageFontSize, FontWeight::medium));
    label->setWordWrap(true);
    label->setVisible(false);
    return label;
}

} // namespace

NameFilterSection::NameFilterSection(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("nameFilterSection"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kFormSectionSpacing);

    // The name's row has nothing beside its caption and no message, and showRows never hides it.
    rows->addWidget(makeRow(
        {"nameStackView", "ruleNameNameTextField", "Name", "ruleNameTextField", "nameTextLine"},
        nullptr, m_ruleNameNameTextField, m_ruleNameTextField, m_nameTextLine));

    // The format button sits beside the filter's caption; its clicks leave as
    // filterFormatRequested.
    m_filterInfoButton = new QToolButton;
    m_filterInfoButton->setObjectName(QStringLiteral("filterInfoButton"));
    m_filterInfoButton->setText(QStringLiteral("…"));
    m_filterInfoButton->setAutoRaise(true);
    m_filterRow = makeRow({"filterStackView", "urlFilterNameTextField", "URL Filter",
                           "urlFilterTextField", "filterTextLine"},
                          m_filterInfoButton, m_urlFilterNameTextField, m_urlFilterTextField,
                          m_filterTextLine);
    // The message joins the filter row's own layout, so hiding the row through showRows hides the
    // message with it.
    m_urlFilterErrorTextField = makeMessage("urlFilterErrorTextField");
    m_filterRow->layout()->addWidget(m_urlFilterErrorTextField);
    rows->addWidget(m_filterRow);

    m_selectorRow =
        makeRow({"selectorStackView", "selectorNameTextField", "Selector", "selectorTextField",
                 "selectorTextLine"},
                nullptr, m_selectorNameTextField, m_selectorTextField, m_selectorTextLine);
    m_selectorErrorTextField = makeMessage("selectorErrorTextField");
    m_selectorRow->layout()->addWidget(m_selectorErrorTextField);
    rows->addWidget(m_selectorRow);

    connect(m_filterInfoButton, &QToolButton::clicked, this,
            &NameFilterSection::filterFormatRequested);
    // QLineEdit emits textEdited only for the user's typing, not for text set by code, so filling
    // the fields does not emit the section's signal.
    for (auto* field :
         {m_ruleNameTextField.data(), m_urlFilterTextField.data(), m_selectorTextField.data()}) {
        connect(field, &QLineEdit::textEdited, this, &NameFilterSection::textEdited);
    }
    // Tab goes from text field to text field, past the filter's format button.
    setTabOrder(m_ruleNameTextField, m_urlFilterTextField);
    setTabOrder(m_urlFilterTextField, m_selectorTextField);
}

NameFilterSection::~NameFilterSection() = default;

QWidget* NameFilterSection::makeRow(const RowNames& names, QWidget* besideCaption,
                                    QPointer<QLabel>& caption, QPointer<QLineEdit>& field,
                                    QPointer<QWidget>& line)
{
    // Creates the widgets and writes them into the caller's QPointer members through the reference
    // parameters; the returned row has no parent until the caller adds it to a layout.
    auto* row = new QWidget;
    auto* column = makeFormColumn(*row, names.row);
    caption = makeFormCaption(names.caption, names.captionText);
    if (besideCaption) {
        auto* header = new QHBoxLayout;
        // Stretch 1 gives the caption the spare width, so the widget beside it keeps its own size
        // at the trailing end.
        header->addWidget(caption, 1);
        header->addWidget(besideCaption);
        column->addLayout(header);
    } else {
        column->addWidget(caption);
    }
    field = makeEntry(names.field);
    // Each field is named by its caption, for screen readers.
    caption->setBuddy(field);
    column->addWidget(field);
    line = makeLine(names.line);
    column->addWidget(line);
    return row;
}

void NameFilterSection::clearFields()
{
    // The name field keeps its text; only the filter and the selector are emptied, while all three
    // get their alignment reset.
    m_urlFilterTextField->clear();
    m_selectorTextField->clear();
    for (auto* field :
         {m_ruleNameTextField.data(), m_urlFilterTextField.data(), m_selectorTextField.data()}) {
        field->setAlignment(leadingEdge(*field));
    }
}

void NameFilterSection::showRows(bool filter, bool selector)
{
    m_filterRow->setVisible(filter);
    m_selectorRow->setVisible(selector);
}

QLineEdit* NameFilterSection::fieldOf(FormSection section) const
{
    // Any other FormSection, the name included, gives null, so callers must check the result.
    return section == FormSection::urlFilter  ? m_urlFilterTextField.data()
           : section == FormSection::selector ? m_selectorTextField.data()
                                              : nullptr;
}

void NameFilterSection::showMessage(FormSection section, const QString& message)
{
    QLabel* label = section == FormSection::urlFilter  ? m_urlFilterErrorTextField.data()
                    : section == FormSection::selector ? m_selectorErrorTextField.data()
                                                       : nullptr;
    // For any other section nothing is shown or announced.
    if (label) {
        label->setText(message);
        label->setVisible(true);
        // Announced only after the label is visible and holds the new text.
        announceAlert(label);
    }
}

void NameFilterSection::hideMessages()
{
    // Both messages are reset together, whichever one was shown.
    for (auto* label : {m_urlFilterErrorTextField.data(), m_selectorErrorTextField.data()}) {
        label->setVisible(false);
        label->setText(QString::fromLatin1(kNoMessage));
    }
}

void NameFilterSection::setupColors()
{
    // Captions take the table footer colour, fields the label colour and messages the error
    // colour; the lines and the button get nothing here.
    for (auto* caption : {m_ruleNameNameTextField.data(), m_urlFilterNameTextField.data(),
                          m_selectorNameTextField.data()}) {
        setTextColor(caption, CustomColor::tableFooterColor());
    }
    for (auto* field :
         {m_ruleNameTextField.data(), m_urlFilterTextField.data(), m_selectorTextField.data()}) {
        setTextColor(field, CustomColor::currentLabelColor());
    }
    setTextColor(m_urlFilterErrorTextField, CustomColor::currentErrorTextColor());
    setTextColor(m_selectorErrorTextField, CustomColor::currentErrorTextColor());
}

void NameFilterSection::connectAddView(CRAddView& view) const
{
    // Copies the pointers, so the view and the section refer to the same widgets; the format
    // button and the two rows are not handed over.
    view.ruleNameNameTextField = m_ruleNameNameTextField;
    view.urlFilterNameTextField = m_urlFilterNameTextField;
    view.selectorNameTextField = m_selectorNameTextField;
    view.ruleNameTextField = m_ruleNameTextField;
    view.urlFilterTextField = m_urlFilterTextField;
    view.selectorTextField = m_selectorTextField;
    view.nameTextLine = m_nameTextLine;
    view.filterTextLine = m_filterTextLine;
    view.selectorTextLine = m_selectorTextLine;
    view.urlFilterErrorTextField = m_urlFilterErrorTextField;
    view.selectorErrorTextField = m_selectorErrorTextField;
}

} // namespace qm
