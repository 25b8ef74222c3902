#pragma once

#include "app/rules-editor/CellBackgroundStyle.h"
#include "app/rules-editor/CellImages.h"
#include "model/BlockerTypes.h"

#include <QColor>
#include <QStyledItemDelegate>
#include <optional>

namespace qm {

// A row of the custom-rule list, drawn from the palette at every paint: the
// selection (CustomRuleRowView), the rule's state image, its name and its
// kind in the kind's colour. An emphasized row shows a white name and the
// "_selected" images. Main thread only.
class CustomRuleCell final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 60;
    static constexpr int kImageLeading = 25;
    static constexpr int kImageSize = 12;
    static constexpr int kTextLeading = 45;
    static constexpr int kTextTrailing = 10;

    struct Colors {
        QColor name;
        // None leaves the kind without a colour of its own (an unknown action).
        std::optional<QColor> kind;
    };

    explicit CustomRuleCell(QObject* parent = nullptr);
    ~CustomRuleCell() override;

    // The colours of a row in the style, for the action.
    static Colors colors(BackgroundStyle style, BlockerAction action);
    // "active", "inactive", or their "_selected" forms for an emphasized row.
    static QString stateImageName(bool active, BackgroundStyle style);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CellImages m_images{{kImageSize, kImageSize}};
};

} // namespace qm
