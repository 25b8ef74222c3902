#pragma once

#include "app/rules-editor/CellBackgroundStyle.h"
#include "app/rules-editor/CellImages.h"

#include <QColor>
#include <QStyledItemDelegate>
#include <optional>

namespace qm {

class EditorHub;

// A row of a websites table (DomainListModel), in the detail pane and in the
// rule form, drawn from the palette at every paint: the host in `urlColor`
// (in the label colour while the form is open) and an image that tells
// whether subdomains are included. In the detail pane the host is a link: a
// click on it opens it through the hub. In the form a click selects and a
// double click edits, so its rows open nothing. Main thread only.
class DomainCell final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 25;
    static constexpr int kNameLeading = 10;
    static constexpr int kImageTrailing = 42;
    static constexpr int kImageSize = 14;

    // Whether a click on a row's host opens it.
    enum class HostLinks { open, none };

    // The hub outlives the cell.
    DomainCell(const EditorHub& hub, HostLinks links, QObject* parent = nullptr);
    ~DomainCell() override;

    // The host's colour in the style.
    QColor nameColor(BackgroundStyle style) const;
    // What one row shows, filled from its website entry as the table's owner
    // fills a cell.
    struct RowContent {
        QString name;
        bool includeSubdomains = false;
        void setIncludeSubdomains(bool include) { includeSubdomains = include; }
    };
    static RowContent rowContent(const QModelIndex& index);

    // The subdomain image's name: "subdomains_on" or "subdomains_off",
    // "_selected" for an emphasized row.
    static QString subdomainImage(bool includeSubdomains, BackgroundStyle style);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the host is drawn in the row, and what of it: the whole host
    // whenever it fits in the room before the image, else cut.
    static QRect nameRect(const QStyleOptionViewItem& option, const QString& name);
    static QString shownName(const QStyleOptionViewItem& option, const QString& name);
    // The whole host as the row's tool tip when the row cuts it.
    static std::optional<QString> toolTip(const QStyleOptionViewItem& option,
                                          const QModelIndex& index);

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    // The width the host may take: from its leading margin to the image.
    static int nameRoom(const QStyleOptionViewItem& option);

    const EditorHub& m_hub;
    const HostLinks m_links;
    CellImages m_images{{kImageSize, kImageSize}};
};

} // namespace qm
