#pragma once

#include <QColor>
#include <QSplitter>

namespace qm {

// A split view whose one-point divider is painted in a colour it decides at
// every paint. Main thread only.
class DividerSplitView : public QSplitter {
    Q_OBJECT

public:
    ~DividerSplitView() override;

    virtual QColor dividerColor() const = 0;
    double dividerThickness() const { return 1.0; }

protected:
    DividerSplitView(Qt::Orientation orientation, QWidget* parent);
    QSplitterHandle* createHandle() override;

private:
    void repaintDividers();
};

// The main window's split view: a black divider in the dark appearance and
// beside a dark sidebar ("sidebarAppearance" 2), else the main separator grey.
class CustomSplitView final : public DividerSplitView {
    Q_OBJECT

public:
    explicit CustomSplitView(Qt::Orientation orientation = Qt::Horizontal,
                             QWidget* parent = nullptr);
    QColor dividerColor() const override;
};

// The custom-rule editor's split view: black in the dark appearance, else the
// separator grey.
class CustomCRSplitView final : public DividerSplitView {
    Q_OBJECT

public:
    explicit CustomCRSplitView(Qt::Orientation orientation = Qt::Horizontal,
                               QWidget* parent = nullptr);
    QColor dividerColor() const override;
};

} // namespace qm
