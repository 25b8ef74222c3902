#pragma once

#include <QFont>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace qm {

// What the rule form's sections share: the size of their texts and how a
// section and its caption are made.
inline constexpr double kFormTextFontSize = 13.5;
// Between the sections of the form.
inline constexpr int kFormSectionSpacing = 12;

// The form's regular text font (captions, entry fields, choices).
QFont formTextFont();

// A caption of the form: the English text localized, in the caption font of
// the given size.
QLabel* makeFormCaption(const char* objectName, const char* text, double size = kFormTextFontSize);

// Names the widget and gives it a column without margins, in which a
// section puts its caption and controls.
QVBoxLayout* makeFormColumn(QWidget& section, const char* objectName);

// Hides a view of the form at once, or shows it fading in.
void animateHiding(QWidget& view, bool hidden);

} // namespace qm
