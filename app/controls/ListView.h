#pragma once

#include <QListView>

namespace qm {

// A list that tells screen readers its current row as the focus only while it
// has the focus (QListView tells it wherever the focus is: a list reloaded
// behind another control, or in a window behind another, took the reader
// there), and tells the current row when it takes the focus, so that a reader
// hears the row and not only the list. The rows whose text changed are told
// their new name and description (of a change of many rows at once, the
// current row only). Main thread only.
class ListView : public QListView {
    Q_OBJECT

public:
    using QListView::QListView;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};

} // namespace qm
