/*
 * Draws profile rows in one paint pass: a rounded selection fill, the elided name and the active
 * marker, each laid out left to right and mirrored with QStyle::visualRect. The name area always
 * leaves room for the marker, whether or not the row shows one, so its width never depends on the
 * model. The rename editor is a frameless line edit placed over that same area. Colours come from
 * the row style, the dark appearance and the sidebar appearance, read through the stored callback
 * at each paint.
 */
#include "app/window/ProfileDelegate.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/CustomFont.h"
#include "app/controls/NamedImage.h"
#include "app/window/ProfileListModel.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace qm {
namespace {

constexpr int kInset = 10;
constexpr int kMarkerSize = 14;
constexpr int kNamePadding = 12;

} // namespace

ProfileDelegate::ProfileDelegate(std::function<std::int64_t()> sidebarAppearance, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_sidebarAppearance(std::move(sidebarAppearance))
{
}

RowStyle ProfileDelegate::rowStyle(const QStyleOptionViewItem& option)
{
    // The view marks its current row when it has the focus; with one row
    // selectable, that is the selected one.
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = option.state & QStyle::State_HasFocus;
    // A row is emphasized only when it is both selected and focused.
    return selected && focused ? RowStyle::emphasized : RowStyle::normal;
}

QSize ProfileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The width follows the rectangle the view passes in; the height is fixed.
    return {option.rect.width(), kRowHeight};
}

QRectF ProfileDelegate::selectionRect(const QStyleOptionViewItem& option)
{
    // Inset 10 points at each side and 4 at top and bottom: a row at 0,0 sized 200 by 60 gives a
    // fill at 10,4 sized 180 by 52.
    return QRectF(option.rect).adjusted(kInset, 4, -kInset, -4);
}

QRect ProfileDelegate::nameRect(const QStyleOptionViewItem& option)
{
    // The right inset always includes the 14-point marker and its 6-point gap, so a 200-wide row
    // at x 0 gives a name area at x 22 with width 136.
    return option.rect.adjusted(kInset + kNamePadding, 0,
                                -(kInset + kNamePadding + kMarkerSize + 6), 0);
}

void ProfileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const RowStyle style = rowStyle(option);
    const bool dark = ApplicationAppearance::instance().isDark();
    const std::int64_t sidebarAppearance = m_sidebarAppearance();
    // Only selected rows get a fill; the style still picks between the emphasized and the normal
    // colour.
    if (option.state & QStyle::State_Selected) {
        QPainterPath shape;
        shape.addRoundedRect(selectionRect(option), 6, 6);
        painter->fillPath(shape, profileSelectionColor(style, dark, sidebarAppearance));
    }
    painter->setPen(profileNameColor(style, dark, sidebarAppearance));
    painter->setFont(CustomFont::fontWithSizeAndWeight(13.5, FontWeight::medium));
    const bool rightToLeft = option.direction == Qt::RightToLeft;
    const QRect name = QStyle::visualRect(option.direction, option.rect, nameRect(option));
    // Elided with the painter's metrics after the font is set above, so the cut matches the font
    // that is drawn.
    const QString text = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, name.width());
    // The rectangle is already mirrored: align absolutely.
    painter->drawText(
        name, Qt::AlignVCenter | Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft),
        text);
    if (index.data(ProfileListModel::kActiveRole).toBool()) {
        // The marker square ends 22 points in from the row's right and is centred vertically, then
        // mirrored for right-to-left rows.
        const QRect logical(option.rect.right() - kInset - kNamePadding - kMarkerSize + 1,
                            option.rect.center().y() - kMarkerSize / 2, kMarkerSize, kMarkerSize);
        const QRect marker = QStyle::visualRect(option.direction, option.rect, logical);
        painter->drawPixmap(marker, imageNamed(activeMarkerImage(style),
                                               painter->device()->devicePixelRatioF(),
                                               QSize(kMarkerSize, kMarkerSize)));
    }
    painter->restore();
}

QWidget* ProfileDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                       const QModelIndex&) const
{
    auto* field = new QLineEdit(parent);
    // Frameless and in the name's font, so the field lines up with the drawn name; no accessible
    // name is set on it here.
    field->setObjectName(QStringLiteral("nameLabel"));
    field->setFrame(false);
    field->setFont(CustomFont::fontWithSizeAndWeight(13.5, FontWeight::medium));
    return field;
}

void ProfileDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* field = qobject_cast<QLineEdit*>(editor)) {
        // Starts from the stored name and selects it all, so that typing replaces it.
        field->setText(index.data(ProfileListModel::kStoredNameRole).toString());
        field->selectAll();
    }
}

void ProfileDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const
{
    const QRect name = QStyle::visualRect(option.direction, option.rect, nameRect(option));
    const int height = editor->sizeHint().height();
    // The field is 2 points wider than the name area on each side and centred at its own height;
    // its position does not depend on the row's data.
    editor->setGeometry(name.x() - 2, name.center().y() - height / 2, name.width() + 4, height);
}

} // namespace qm
