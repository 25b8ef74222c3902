#include "app/controls/CustomSearchField.h"

#include "app/controls/NamedImage.h"

#include <QAction>
#include <QIcon>

namespace qm {

CustomSearchField::CustomSearchField(QWidget* parent)
    : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    const QPixmap magnifier = imageNamed(QStringLiteral("search"), devicePixelRatioF(), {14, 14});
    if (!magnifier.isNull()) {
        addAction(QIcon(magnifier), QLineEdit::LeadingPosition);
    }
}

CustomSearchField::~CustomSearchField() = default;

} // namespace qm
