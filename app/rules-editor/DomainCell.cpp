/*
 * Draws and handles one row of a websites table. paint draws the selection, then the subdomain
 * image at the trailing end, then the host fitted into the room before it. nameRect, shownName and
 * toolTip use the same nameRoom and nameFont as paint, so the click area, the cut text and the tip
 * match what is drawn. editorEvent opens the row's UrlRole link, and only when the cell was made
 * with HostLinks::open.
 */
#include "app/rules-editor/DomainCell.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/ControlsHub.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/rules-editor/DomainListModel.h"
#include "app/rules-editor/EditorHub.h"
#include "app/rules-editor/FittedText.h"
#include "app/rules-editor/RowViews.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <cmath>

namespace qm {
namespace {

// One size serves drawing, measuring and the tool tip, all through nameFont.
constexpr double kDomainNameFontSize = 13.5;

QFont nameFont()
{
    return CustomFont::fontWithSizeAndWeight(kDomainNameFontSize, FontWeight::regular);
}

} // namespace

DomainCell::DomainCell(const EditorHub& hub, HostLinks links, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_hub(hub)
    , m_links(links)
{
}

DomainCell::~DomainCell() = default;

// An emphasized row is always white. Otherwise a closed form shows urlColor, and an open form
// shows the label colour in the appearance named by kAquaAppearanceName and white in any other.
QColor DomainCell::nameColor(BackgroundStyle style) const
{
    if (style == BackgroundStyle::emphasized) {
        return Qt::white;
    }
    if (!m_hub.crAdd()) {
        return CustomColor::urlColor();
    }
    const bool light =
        CustomColor::currentEffectiveAppearance() == QLatin1String(kAquaAppearanceName);
    return light ? CustomColor::currentLabelColor() : CustomColor::currentWhiteColor();
}

DomainCell::RowContent DomainCell::rowContent(const QModelIndex& index)
{
    RowContent row;
    row.name = index.data(Qt::DisplayRole).toString();
    row.setIncludeSubdomains(index.data(DomainListModel::IncludeSubdomainsRole).toBool());
    return row;
}

QString DomainCell::subdomainImage(bool includeSubdomains, BackgroundStyle style)
{
    QString name =
        includeSubdomains ? QStringLiteral("subdomains_on") : QStringLiteral("subdomains_off");
    if (style == BackgroundStyle::emphasized) {
        name += QStringLiteral("_selected");
    }
    return name;
}

// Example: a 300-pixel row leaves 300 - 10 - 42 - 14 = 234. A row narrower than 66 gives 0, not a
// negative width.
int DomainCell::nameRoom(const QStyleOptionViewItem& option)
{
    return std::max(option.rect.width() - kNameLeading - kImageTrailing - kImageSize, 0);
}

QString DomainCell::shownName(const QStyleOptionViewItem& option, const QString& name)
{
    return fitText(name, nameFont(), nameRoom(option)).shown;
}

std::optional<QString> DomainCell::toolTip(const QStyleOptionViewItem& option,
                                           const QModelIndex& index)
{
    return wholeTextTip(index.data(Qt::DisplayRole).toString(), nameFont(), nameRoom(option));
}

// The shown text is measured with fractional metrics, rounded up and clamped to the room. The
// click area then covers the drawn host and not the blank rest of the room. visualRect mirrors it
// in right-to-left rows.
QRect DomainCell::nameRect(const QStyleOptionViewItem& option, const QString& name)
{
    const QRect bounds = option.rect;
    const auto width = static_cast<int>(
        std::ceil(QFontMetricsF(nameFont()).horizontalAdvance(shownName(option, name))));
    const QRect logical(bounds.left() + kNameLeading, bounds.top(),
                        std::min(width, nameRoom(option)), bounds.height());
    return QStyle::visualRect(option.direction, bounds, logical);
}

void DomainCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const
{
    const BackgroundStyle style = backgroundStyle(option);
    const QRect bounds = option.rect;
    // The selection goes down first so that the image and the host paint over it.
    if (option.state.testFlag(QStyle::State_Selected)) {
        DomainRowView::drawSelection(*painter, bounds, style == BackgroundStyle::emphasized);
    }
    const RowContent row = rowContent(index);

    // bounds.right() + 1 is the row's right edge, so the image ends 42 pixels inside it. Example:
    // a row at x 0, 300 wide and 25 high, places the image at (244, 5).
    const QRect imageRect(bounds.right() + 1 - kImageTrailing - kImageSize,
                          bounds.top() + (bounds.height() - kImageSize) / 2, kImageSize,
                          kImageSize);
    // The image is fetched at the device's pixel ratio. A null pixmap draws nothing.
    const QPixmap image = m_images.image(subdomainImage(row.includeSubdomains, style),
                                         painter->device()->devicePixelRatioF());
    if (!image.isNull()) {
        painter->drawPixmap(QStyle::visualRect(option.direction, bounds, imageRect), image);
    }

    // The whole room, so that no rounding of the text's width cuts it.
    const QRect room = QStyle::visualRect(
        option.direction, bounds,
        QRect(bounds.left() + kNameLeading, bounds.top(), nameRoom(option), bounds.height()));
    const auto alignment =
        QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter);
    painter->save();
    painter->setFont(nameFont());
    painter->setPen(nameColor(style));
    painter->drawText(room, static_cast<int>(alignment) | Qt::TextSingleLine,
                      shownName(option, row.name));
    painter->restore();
}

bool DomainCell::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                           const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // showTextTip takes every ToolTip event itself, so the base class only sees other help events.
    return showTextTip(event, view, toolTip(option, index)) ||
           QStyledItemDelegate::helpEvent(event, view, option, index);
}

QSize DomainCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

bool DomainCell::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                             const QModelIndex& index)
{
    // Any event but a left release over the host returns false, which leaves selection and editing
    // to the view.
    if (m_links != HostLinks::open || event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* release = static_cast<QMouseEvent*>(event);
    const QString url = index.data(DomainListModel::UrlRole).toString();
    if (release->button() != Qt::LeftButton || url.isEmpty() ||
        !nameRect(option, index.data(Qt::DisplayRole).toString())
             .contains(release->position().toPoint())) {
        return false;
    }
    ControlsHub::instance().openURL(url.toStdString());
    return true;
}

} // namespace qm
