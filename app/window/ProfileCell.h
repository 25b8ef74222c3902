#pragma once

#include "app/window/ProfileSidebarRules.h"

#include <QStyledItemDelegate>
#include <functional>

namespace qm {

// The cell of one profile (60 points high), over its row view: the name in
// the colour of the row's style and the appearance, the marker of the active
// profile.
// Its editor is the rename field: a QLineEdit ("nameLabel") that cleanses its
// text as it is edited, keeping the caret; the rename ends when the view
// closes the editor. Main thread only.
class ProfileCell final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 60;

    // `sidebarAppearance` reads the preference at paint time.
    ProfileCell(std::function<std::int64_t()> sidebarAppearance, QObject* parent = nullptr);

    // The style of a row as the view draws it.
    static RowStyle rowStyle(const QStyleOptionViewItem& option);
    // Where a row's name is drawn, left to right (mirror it for a
    // right-to-left row): beside the active marker on the row that shows it.
    static QRect nameRect(const QStyleOptionViewItem& option, bool marked = false);
    // The row's name as drawn: whole, or cut short with an ellipsis.
    static QString shownName(const QStyleOptionViewItem& option, const QModelIndex& index);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // A name cut short shows whole in the row's tool tip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // The sidebar stores the name when the editor closes.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    std::function<std::int64_t()> m_sidebarAppearance;
};

} // namespace qm
