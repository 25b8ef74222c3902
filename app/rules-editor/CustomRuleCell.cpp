/*
 * Paints one rule row of the list: a state image, the rule name and, under it, the kind title,
 * each placed for the row's layout direction. paint reads the name, action and active flag from
 * model roles and picks colours and image names from the background style. It draws both state
 * images with opposite opacities, so a running fade blends one into the other. fadeStateImage runs
 * one animation for one index at a time and repaints the viewport at each step. A tooltip offers
 * the whole name when it does not fit.
 */
#include "app/rules-editor/CustomRuleCell.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/ControlAnimations.h"
#include "app/controls/CustomColor.h"
#include "app/controls/CustomFont.h"
#include "app/rules-editor/FittedText.h"
#include "app/rules-editor/RowViews.h"
#include "app/rules-editor/RuleKind.h"
#include "app/rules-editor/RuleListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace qm {
namespace {

constexpr double kRuleNameFontSize = 13.5;
constexpr int kLineSpacing = 2;

// Compared by name with the light appearance; any other effective appearance counts as dark.
bool lightAppearance()
{
    return CustomColor::currentEffectiveAppearance() == QLatin1String(kAquaAppearanceName);
}

} // namespace

CustomRuleCell::CustomRuleCell(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

CustomRuleCell::~CustomRuleCell() = default;

CustomRuleCell::Colors CustomRuleCell::colors(BackgroundStyle style, BlockerAction action)
{
    // Normal rows get a black name in the light appearance and a white one otherwise, with the
    // kind in the action's colour. Emphasized rows get a white name on the selection. Raised and
    // lowered fall through to white with the secondary label colour.
    switch (style) {
    case BackgroundStyle::normal:
        return {lightAppearance() ? CustomColor::currentBlackColor()
                                  : CustomColor::currentWhiteColor(),
                ruleKindColor(action)};
    case BackgroundStyle::emphasized:
        return {QColor(Qt::white), CustomColor::currentSecondaryLabelColor()};
    case BackgroundStyle::raised:
    case BackgroundStyle::lowered:
        break;
    }
    return {CustomColor::currentWhiteColor(), CustomColor::currentSecondaryLabelColor()};
}

QString CustomRuleCell::stateImageName(bool active, BackgroundStyle style)
{
    // For example an inactive emphasized row gives "inactive_selected", and other rows plain
    // "active" or "inactive".
    QString name = active ? QStringLiteral("active") : QStringLiteral("inactive");
    if (style == BackgroundStyle::emphasized) {
        name += QStringLiteral("_selected");
    }
    return name;
}

void CustomRuleCell::RowContent::setBlockerAction(BlockerAction action)
{
    blockerAction = action;
    ruleType = ruleKindTitle(action);
}

CustomRuleCell::RowContent CustomRuleCell::rowContent(const QModelIndex& index)
{
    RowContent row;
    row.name = index.data(Qt::DisplayRole).toString();
    // The action role is read as a 64-bit integer and cast; setBlockerAction keeps the kind title
    // in step with the action.
    row.setBlockerAction(
        static_cast<BlockerAction>(index.data(RuleListModel::ActionRole).toLongLong()));
    row.active = index.data(RuleListModel::ActiveRole).toBool();
    return row;
}

void CustomRuleCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    const BackgroundStyle style = backgroundStyle(option);
    const QRect bounds = option.rect;
    // Any selected row gets a selection drawn, emphasized only in the active window; unselected
    // rows get nothing drawn behind them here.
    if (option.state.testFlag(QStyle::State_Selected)) {
        CustomRuleRowView::drawSelection(*painter, bounds, style == BackgroundStyle::emphasized);
    }
    const RowContent row = rowContent(index);
    const Colors rowColors = colors(style, row.blockerAction);
    const auto visual = [&](const QRect& logical) {
        return QStyle::visualRect(option.direction, bounds, logical);
    };

    // Laid out left to right, then mirrored by visual(); centred vertically, so a 50-pixel row
    // with a 20-pixel image puts the image 15 pixels down.
    const QRect imageRect =
        visual(QRect(bounds.left() + kImageLeading,
                     bounds.top() + (bounds.height() - kImageSize) / 2, kImageSize, kImageSize));
    // A fading row shows its former state fading out.
    const double progress = fadeProgress(index);
    // Outside a fade, progress is 1, so an active row shows only the active image and an inactive
    // row only the inactive one; halfway through a fade, both are drawn at 0.5.
    const double activeOpacity = row.active ? progress : 1 - progress;
    activeImageView(*painter, imageRect, style, activeOpacity);
    inactiveImageView(*painter, imageRect, style, 1 - activeOpacity);

    const QFont font = nameFont();
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height();
    const int textWidth = textRoom(option);
    // The two lines and the gap are centred together: with a 50-pixel row and 16-pixel lines, top
    // is (50 − 32 − 2) / 2 = 8, and the kind line starts 18 pixels lower.
    const int top = bounds.top() + (bounds.height() - 2 * lineHeight - kLineSpacing) / 2;
    const QRect nameRect(bounds.left() + kTextLeading, top, textWidth, lineHeight);
    const QRect kindRect = nameRect.translated(0, lineHeight + kLineSpacing);
    const auto alignment =
        QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter);

    painter->save();
    painter->setFont(font);
    painter->setPen(rowColors.name);
    const int flags = static_cast<int>(alignment) | Qt::TextSingleLine;
    // Both lines are fitted to the same text room, so neither runs into the trailing margin.
    painter->drawText(visual(nameRect), flags, fitText(row.name, font, textWidth).shown);
    // A row whose action has no kind title shows only the name; a kind without a colour of its own
    // uses the name's colour.
    if (row.ruleType) {
        ruleTypeLabel(*painter, visual(kindRect), flags,
                      fitText(*row.ruleType, font, textWidth).shown,
                      rowColors.kind.value_or(rowColors.name));
    }
    painter->restore();
}

void CustomRuleCell::activeImageView(QPainter& painter, const QRect& rect, BackgroundStyle style,
                                     double opacity) const
{
    drawStateImage(painter, rect, true, style, opacity);
}

void CustomRuleCell::inactiveImageView(QPainter& painter, const QRect& rect, BackgroundStyle style,
                                       double opacity) const
{
    drawStateImage(painter, rect, false, style, opacity);
}

void CustomRuleCell::drawStateImage(QPainter& painter, const QRect& rect, bool active,
                                    BackgroundStyle style, double opacity) const
{
    const QPixmap image =
        m_images.image(stateImageName(active, style), painter.device()->devicePixelRatioF());
    // A missing image or zero opacity draws nothing, which skips the hidden state image when no
    // fade is running.
    if (image.isNull() || opacity <= 0) {
        return;
    }
    painter.save();
    painter.setOpacity(opacity);
    painter.drawPixmap(rect, image);
    painter.restore();
}

void CustomRuleCell::ruleTypeLabel(QPainter& painter, const QRect& rect, int flags,
                                   const QString& text, const QColor& color)
{
    painter.setPen(color);
    painter.drawText(rect, flags, text);
}

QFont CustomRuleCell::nameFont()
{
    return CustomFont::fontWithSizeAndWeight(kRuleNameFontSize, FontWeight::medium);
}

int CustomRuleCell::textRoom(const QStyleOptionViewItem& option)
{
    // The row width minus both text margins, clamped at zero, so a row narrower than its margins
    // gets no room for text.
    return std::max(option.rect.width() - kTextLeading - kTextTrailing, 0);
}

std::optional<QString> CustomRuleCell::toolTip(const QStyleOptionViewItem& option,
                                               const QModelIndex& index)
{
    // The tip is measured with the same font and room used to paint the name.
    return wholeTextTip(index.data(Qt::DisplayRole).toString(), nameFont(), textRoom(option));
}

bool CustomRuleCell::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                               const QStyleOptionViewItem& option, const QModelIndex& index)
{
    return showTextTip(event, view, toolTip(option, index)) ||
           QStyledItemDelegate::helpEvent(event, view, option, index);
}

void CustomRuleCell::fadeStateImage(const QModelIndex& index)
{
    // Only one fade runs at a time: any earlier fade is stopped before the new index is recorded.
    if (m_fade) {
        m_fade->stop();
    }
    m_fadeIndex = index;
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    // With animations off, or with no view as parent, no new fade starts and the row is painted in
    // its final state.
    if (!controlAnimationsEnabled() || !view) {
        return;
    }
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kStateFadeMilliseconds);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // Each animation step repaints the whole viewport, so the fading row is redrawn with the new
    // progress.
    connect(m_fade, &QVariantAnimation::valueChanged, view->viewport(),
            qOverload<>(&QWidget::update));
    m_fade->start(QAbstractAnimation::DeleteWhenStopped);
}

double CustomRuleCell::fadeProgress(const QModelIndex& index) const
{
    // Only the index being faded reads the animation value, which runs from 0 to 1 over
    // kStateFadeMilliseconds; every other row reads 1.
    if (!m_fade || m_fadeIndex != index) {
        return 1;
    }
    return m_fade->currentValue().toDouble();
}

QSize CustomRuleCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: the list makes every row as wide as its viewport,
    // so a row reports the extent it is drawn in.
    return {0, kRowHeight};
}

} // namespace qm
