#pragma once

#include "app/rules-editor/CellBackgroundStyle.h"
#include "app/rules-editor/CellImages.h"
#include "app/rules-editor/RowViews.h"
#include "model/BlockerTypes.h"

#include <QColor>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariantAnimation>
#include <optional>

namespace qm {

// A row of the custom-rule list, drawn from the palette at every paint: the
// selection (CustomRuleRowView), the rule's state image, its name and its
// kind in the kind's colour. An emphasized row shows a white name and the
// "_selected" images. A change of the rule's state can cross-fade the two
// state images. Main thread only.
class CustomRuleCell final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 60;
    static constexpr int kImageLeading = 25;
    static constexpr int kImageSize = 12;
    static constexpr int kTextLeading = 45;
    // The text ends this far inside the selection, whose rounded end it
    // never reaches, cut or whole.
    static constexpr int kTextTrailing = CustomRuleRowView::kSelectionInsetX + 10;
    static constexpr int kStateFadeMilliseconds = 300;

    struct Colors {
        QColor name;
        // None leaves the kind without a colour of its own (an unknown action).
        std::optional<QColor> kind;
    };

    explicit CustomRuleCell(QObject* parent = nullptr);
    ~CustomRuleCell() override;

    // What one row shows, filled from its rule as the list fills a cell.
    struct RowContent {
        QString name;
        BlockerAction blockerAction{};
        // The kind's title; none for an action without one.
        std::optional<QString> ruleType;
        bool active = false;
        // The row's action and the kind shown for it.
        void setBlockerAction(BlockerAction action);
    };
    static RowContent rowContent(const QModelIndex& index);

    // The colours of a row in the style, for the action.
    static Colors colors(BackgroundStyle style, BlockerAction action);
    // "active", "inactive", or their "_selected" forms for an emphasized row.
    static QString stateImageName(bool active, BackgroundStyle style);

    // Cross-fades the row's state image from the other state to the rule's
    // present one (at once while controls do not animate).
    void fadeStateImage(const QModelIndex& index);

    // The whole rule name as the row's tool tip when the row cuts it (the name
    // is cut only when it does not fit).
    static std::optional<QString> toolTip(const QStyleOptionViewItem& option,
                                          const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    // The state images, drawn with the opacity (none at 0).
    void activeImageView(QPainter& painter, const QRect& rect, BackgroundStyle style,
                         double opacity) const;
    void inactiveImageView(QPainter& painter, const QRect& rect, BackgroundStyle style,
                           double opacity) const;
    void drawStateImage(QPainter& painter, const QRect& rect, bool active, BackgroundStyle style,
                        double opacity) const;
    // The kind's line under the name.
    static void ruleTypeLabel(QPainter& painter, const QRect& rect, int flags, const QString& text,
                              const QColor& color);
    static QFont nameFont();
    // The width of the name and kind lines.
    static int textRoom(const QStyleOptionViewItem& option);

    // How far the fade of the row has come, 0 to 1; 1 for every other row.
    double fadeProgress(const QModelIndex& index) const;

    CellImages m_images{{kImageSize, kImageSize}};
    QPersistentModelIndex m_fadeIndex;
    QPointer<QVariantAnimation> m_fade;
};

} // namespace qm
