/*
 * Hands every user edit in the application's line edits to an owner's callback. The object filters
 * all events of the application: existing line edits are followed at construction and later ones
 * at their Polish event, before they are first shown. A field is marked with this object's serial
 * so it is connected once per object, and only textEdited is followed.
 */
#include "app/shell/TextCleansing.h"

#include "model/TextTransforms.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>

namespace qm {
namespace {

// The serial of the object that cleanses a field's edits.
constexpr const char* kFollowedProperty = "qmTextCleansing";

qulonglong nextSerial()
{
    // Each object gets a different non-zero serial, so a field's missing property, read as zero,
    // never matches.
    static qulonglong serial = 0;
    return ++serial;
}

} // namespace

TextCleansing::TextCleansing(std::function<void(QLineEdit&)> textChanged, QObject* parent)
    : QObject(parent)
    , m_textChanged(std::move(textChanged))
    , m_serial(nextSerial())
{
    qApp->installEventFilter(this);
    for (QWidget* widget : QApplication::allWidgets()) {
        follow(qobject_cast<QLineEdit*>(widget));
    }
}

TextCleansing::~TextCleansing() = default;

void TextCleansing::cleanseKeepingCaret(QLineEdit& field)
{
    const QString text = field.text();
    const QString cleansed = QString::fromStdString(cleansedString(text.toStdString()));
    if (cleansed == text) {
        return;
    }
    // With a selection the caret goes to its start: a caret at 5 in text cleansed down to 3
    // characters lands at 3.
    const int caret = field.selectionStart() >= 0 ? field.selectionStart() : field.cursorPosition();
    field.setText(cleansed);
    field.setCursorPosition(std::min(caret, static_cast<int>(cleansed.size())));
}

bool TextCleansing::eventFilter(QObject* watched, QEvent* event)
{
    // Polish comes once before a widget is first shown, so new fields are taken in then.
    if (event->type() == QEvent::Polish) {
        follow(qobject_cast<QLineEdit*>(watched));
    }
    // Never consumes an event: the filter only watches.
    return false;
}

void TextCleansing::follow(QLineEdit* field)
{
    // Already followed by this object; a field marked by another object still gets this object's
    // connection too.
    if (!field || field->property(kFollowedProperty).toULongLong() == m_serial) {
        return;
    }
    field->setProperty(kFollowedProperty, m_serial);
    // Only the user's edits: a program's own setText is what it means.
    connect(field, &QLineEdit::textEdited, this, [this, field = QPointer<QLineEdit>(field)] {
        if (field) {
            m_textChanged(*field);
        }
    });
}

} // namespace qm
