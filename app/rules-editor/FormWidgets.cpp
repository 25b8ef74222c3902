/*
 * Builds the rule form's shared pieces: its text font, its captions, its section columns and the
 * show or hide animation through fadeVisible.
 */
#include "app/rules-editor/FormWidgets.h"

#include "app/controls/CustomFont.h"
#include "app/controls/ViewAnimations.h"
#include "app/shell/ApplicationLanguage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qm {
namespace {

constexpr int kShowingMilliseconds = 200;

} // namespace

QFont formTextFont()
{
    return CustomFont::fontWithSizeAndWeight(kFormTextFontSize, FontWeight::regular);
}

QLabel* makeFormCaption(const char* objectName, const char* text, double size)
{
    // The label has no parent, so the caller must place it where it gets an owner.
    auto* label = new QLabel(localized(text));
    label->setObjectName(QString::fromLatin1(objectName));
    label->setFont(CustomFont::fontWithSizeAndWeight(size, FontWeight::regular));
    return label;
}

QVBoxLayout* makeFormColumn(QWidget& section, const char* objectName)
{
    section.setObjectName(QString::fromLatin1(objectName));
    // Built on the section, the layout becomes the section's own layout. The spacing of 3
    // separates a caption from its controls.
    auto* column = new QVBoxLayout(&section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    return column;
}

void animateHiding(QWidget& view, bool hidden)
{
    // A zero duration hides the view at once; showing fades it in over 200 milliseconds.
    fadeVisible(view, !hidden, hidden ? 0 : kShowingMilliseconds);
}

} // namespace qm
