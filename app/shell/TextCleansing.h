#pragma once

#include <QObject>

class QLineEdit;

namespace qm {

// Cleans what the user types or pastes into any text field of the
// application, at every change: line breaks and other line separators become
// one space (cleansedString), and the caret stays where it was, within the
// new text. Fields made later are taken in when they are first shown.
// Changes a program makes to a field are left alone. Main thread only.
class TextCleansing final : public QObject {
    Q_OBJECT

public:
    explicit TextCleansing(QObject* parent = nullptr);
    ~TextCleansing() override;

    // Replaces the field's text by its cleansed form, the caret kept at the
    // start of the selection (or where it was), within the new text.
    static void cleanseKeepingCaret(QLineEdit& field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QLineEdit* field);

    // Tells this object's fields from those another one follows.
    const qulonglong m_serial;
};

} // namespace qm
