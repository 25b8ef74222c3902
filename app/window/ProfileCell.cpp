/*
 * Draws each profile row of the sidebar list and hosts its rename field. paint works in layers:
 * ProfileRowView fills the selection, then the name is drawn elided in a 13.5-point medium font,
 * then the active marker at the trailing edge. Every rectangle is computed left to right and
 * mirrored by QStyle::visualRect for right-to-left rows. nameRect and shownName are shared by
 * paint, helpEvent and updateEditorGeometry, so the tool tip, the drawn text and the editor all
 * agree on one area.
 */
#include "app/window/ProfileCell.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/CustomFont.h"
#include "app/controls/NamedImage.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/window/ProfileListModel.h"
#include "app/window/ProfileRowView.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolTip>

namespace qm {
namespace {

constexpr int kInset = 10;
constexpr int kMarkerSize = 14;
constexpr int kNamePadding = 12;

} // namespace

// The callback is stored and called at every paint, so a changed preference shows on the next
// repaint without rebuilding the delegate.
ProfileCell::ProfileCell(std::function<std::int64_t()> sidebarAppearance, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_sidebarAppearance(std::move(sidebarAppearance))
{
}

RowStyle ProfileCell::rowStyle(const QStyleOptionViewItem& option)
{
    // The view marks its current row when it has the focus; with one row
    // selectable, that is the selected one.
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = option.state & QStyle::State_HasFocus;
    // A selected row in an unfocused list is still filled by drawSelection, only with the normal
    // style's look.
    return selected && focused ? RowStyle::emphasized : RowStyle::normal;
}

QSize ProfileCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: the list makes every row as wide as its viewport,
    // so a row reports the extent it is drawn in.
    return {0, kRowHeight};
}

QRect ProfileCell::nameRect(const QStyleOptionViewItem& option, bool marked)
{
    // The marker needs its 14 points plus a 6-point gap. For a 200-wide row at x 0, the name spans
    // from x 22 with width 156 when unmarked and 136 when marked.
    const int marker = marked ? kMarkerSize + 6 : 0;
    return option.rect.adjusted(kInset + kNamePadding, 0, -(kInset + kNamePadding + marker), 0);
}

QString ProfileCell::shownName(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Uses the same font as paint, so the elision here matches the text on screen.
    const QFontMetrics metrics(CustomFont::fontWithSizeAndWeight(13.5, FontWeight::medium));
    const bool marked = index.data(ProfileListModel::kActiveRole).toBool();
    return metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                              nameRect(option, marked).width());
}

bool ProfileCell::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                            const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QString name = index.data(Qt::DisplayRole).toString();
    // A name shown whole needs no tool tip, and any earlier tip is hidden. True is returned in
    // both cases, so the base class does not handle the event as well.
    if (shownName(option, index) == name) {
        QToolTip::hideText();
    } else {
        // Passing the row's rectangle keeps the tip up only while the pointer stays on this row.
        QToolTip::showText(event->globalPos(), name, view, option.rect);
    }
    return true;
}

void ProfileCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const RowStyle style = rowStyle(option);
    const bool dark = ApplicationAppearance::instance().isDark();
    // Read once per paint, so the selection and the name colours use the same value.
    const std::int64_t sidebarAppearance = m_sidebarAppearance();
    ProfileRowView::drawSelection(*painter, option,
                                  profileSelectionLook(style, dark, sidebarAppearance));
    painter->setPen(profileNameColor(style, dark, sidebarAppearance));
    painter->setFont(CustomFont::fontWithSizeAndWeight(13.5, FontWeight::medium));
    const bool rightToLeft = option.direction == Qt::RightToLeft;
    const bool marked = index.data(ProfileListModel::kActiveRole).toBool();
    // The logical rectangle is mirrored inside the row for right-to-left. In a 200-wide row at x
    // 0, x 22 with width 136 becomes x 42, again leaving 22 points at the outer edge.
    const QRect name = QStyle::visualRect(option.direction, option.rect, nameRect(option, marked));
    const QString text = shownName(option, index);
    // The rectangle is already mirrored: align absolutely.
    painter->drawText(
        name, Qt::AlignVCenter | Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft),
        text);
    if (marked) {
        // The marker's right edge sits 22 points in from the row's right. With right() at 199, the
        // square starts at 164 and ends at 177, and it is centred vertically.
        const QRect logical(option.rect.right() - kInset - kNamePadding - kMarkerSize + 1,
                            option.rect.center().y() - kMarkerSize / 2, kMarkerSize, kMarkerSize);
        const QRect marker = QStyle::visualRect(option.direction, option.rect, logical);
        painter->drawPixmap(marker, imageNamed(activeMarkerImage(style),
                                               painter->device()->devicePixelRatioF(),
                                               QSize(kMarkerSize, kMarkerSize)));
    }
    painter->restore();
}

QWidget* ProfileCell::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                   const QModelIndex&) const
{
    // The field has no frame and uses the name's font, so editing lines up with the drawn name;
    // the view deletes it when editing ends.
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("nameLabel"));
    field->setAccessibleName(localized("Rename Profile"));
    field->setFrame(false);
    field->setFont(CustomFont::fontWithSizeAndWeight(13.5, FontWeight::medium));
    return field;
}

void ProfileCell::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* field = qobject_cast<QLineEdit*>(editor)) {
        // Starts from the stored name, not the display text, and selects all of it so that typing
        // replaces it.
        field->setText(index.data(ProfileListModel::kStoredNameRole).toString());
        field->selectAll();
    }
}

void ProfileCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    const bool marked = index.data(ProfileListModel::kActiveRole).toBool();
    const QRect name = QStyle::visualRect(option.direction, option.rect, nameRect(option, marked));
    const int height = editor->sizeHint().height();
    // The field is 2 points wider than the name area on each side and centred on it at the field's
    // own height: a name area at x 22 with width 136 gives a field at x 20 with width 140.
    editor->setGeometry(name.x() - 2, name.center().y() - height / 2, name.width() + 4, height);
}

} // namespace qm
