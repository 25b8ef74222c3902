#pragma once

#include "app/rules-editor/core/RuleFault.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

namespace qm {

class CRAddView;

// The rule form's text fields: the rule's name, its URL filter with the
// button that opens the filter format, and the CSS selector, each under its
// caption (which names it for screen readers) and over a line that takes the
// accent while its field has the focus. The filter and the selector each
// have a message line for their fault, hidden until shown. Tab goes from
// field to field, past the format button. Main thread only.
class NameFilterSection final : public QWidget {
    Q_OBJECT

public:
    explicit NameFilterSection(QWidget* parent = nullptr);
    ~NameFilterSection() override;

    QLineEdit* ruleNameTextField() const { return m_ruleNameTextField; }
    QLineEdit* urlFilterTextField() const { return m_urlFilterTextField; }
    QLineEdit* selectorTextField() const { return m_selectorTextField; }
    // Where the filter-format popover points.
    QToolButton* filterInfoButton() const { return m_filterInfoButton; }

    // Empties the filter and the selector; each field's text starts at the
    // leading edge of the interface.
    void clearFields();
    // Shows the filter's and the selector's rows or hides them; the name's
    // row is always shown.
    void showRows(bool filter, bool selector);
    // The filter or the selector field; none for another section.
    QLineEdit* fieldOf(FormSection section) const;
    // The message under the filter or the selector, announced to screen
    // readers; none for another section.
    void showMessage(FormSection section, const QString& message);
    // Hides both messages, their texts back to the placeholder.
    void hideMessages();

    void setupColors();
    // Hands the form's view the captions, fields, lines and messages it
    // colours.
    void connectAddView(CRAddView& view) const;

signals:
    // The user changed a field's text.
    void textEdited();
    // The user asked for the filter-format popover.
    void filterFormatRequested();

private:
    // The object names and caption of one field's row.
    struct RowNames {
        const char* row;
        const char* caption;
        const char* captionText;
        const char* field;
        const char* line;
    };
    // A row with its caption (and the widget beside it, if any), its field
    // and the field's line.
    QWidget* makeRow(const RowNames& names, QWidget* besideCaption, QPointer<QLabel>& caption,
                     QPointer<QLineEdit>& field, QPointer<QWidget>& line);

    QPointer<QLabel> m_ruleNameNameTextField;
    QPointer<QLabel> m_urlFilterNameTextField;
    QPointer<QLabel> m_selectorNameTextField;
    QPointer<QLineEdit> m_ruleNameTextField;
    QPointer<QLineEdit> m_urlFilterTextField;
    QPointer<QLineEdit> m_selectorTextField;
    QPointer<QWidget> m_nameTextLine;
    QPointer<QWidget> m_filterTextLine;
    QPointer<QWidget> m_selectorTextLine;
    QPointer<QLabel> m_urlFilterErrorTextField;
    QPointer<QLabel> m_selectorErrorTextField;
    QPointer<QToolButton> m_filterInfoButton;
    QPointer<QWidget> m_filterRow;
    QPointer<QWidget> m_selectorRow;
};

} // namespace qm
