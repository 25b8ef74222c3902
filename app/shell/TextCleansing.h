#pragma once

#include <QObject>
#include <functional>

class QLineEdit;

namespace qm {

// Follows what the user types or pastes into any text field of the
// application and hands every change to its owner, which cleans the text
// (cleanseKeepingCaret: line breaks and other line separators become one
// space, and the caret stays where it was, within the new text). Fields made
// later are taken in when they are first shown. Changes a program makes to a
// field are left alone. Main thread only.
class TextCleansing final : public QObject {
    Q_OBJECT

public:
    // `textChanged` runs on every edit the user makes in any line edit.
    explicit TextCleansing(std::function<void(QLineEdit&)> textChanged, QObject* parent = nullptr);
    ~TextCleansing() override;

    // Replaces the field's text by its cleansed form, the caret kept at the
    // start of the selection (or where it was), within the new text.
    static void cleanseKeepingCaret(QLineEdit& field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QLineEdit* field);

    std::function<void(QLineEdit&)> m_textChanged;
    // Tells this object's fields from those another one follows.
    const qulonglong m_serial;
};

} // namespace qm
