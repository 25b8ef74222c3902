/*
 * Paints the one-point dividers of two split views in a colour that each view works out at every
 * paint. Each handle asks its DividerSplitView for dividerColor(), and the view repaints all
 * handles when the application's appearance or the controls hub changes, because the colour is
 * never stored.
 */
#include "app/controls/CustomSplitView.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/ControlsHub.h"
#include "app/controls/CustomColor.h"

#include <QPainter>
#include <QSplitterHandle>

namespace qm {
namespace {

class DividerHandle final : public QSplitterHandle {
public:
    DividerHandle(Qt::Orientation orientation, DividerSplitView* splitView)
        : QSplitterHandle(orientation, splitView)
        , m_splitView(splitView)
    {
    }

protected:
    // Qt keeps a few points around a thin divider for dragging and masks the
    // handle to its contents, the divider itself.
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(contentsRect(), m_splitView->dividerColor());
    }

private:
    DividerSplitView* m_splitView;
};

// True only when the effective appearance's name is exactly the Aqua one; the dark variant has its
// own name and test.
bool applicationIsAqua()
{
    return CustomColor::currentEffectiveAppearance() == QLatin1String(kAquaAppearanceName);
}

bool applicationIsDarkAqua()
{
    return CustomColor::currentEffectiveAppearance() == QLatin1String(kDarkAquaAppearanceName);
}

} // namespace

DividerSplitView::DividerSplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
    // The handle width Qt gives each divider matches dividerThickness(), so the gap between
    // children is one point.
    setHandleWidth(static_cast<int>(dividerThickness()));
    // Dragging a divider cannot shrink a child to nothing.
    setChildrenCollapsible(false);
    // Either change can alter the colour that dividerColor() returns, so every handle is
    // repainted.
    connect(&ApplicationAppearance::instance(), &ApplicationAppearance::changed, this,
            &DividerSplitView::repaintDividers);
    connect(&ControlsHub::instance(), &ControlsHub::changed, this,
            &DividerSplitView::repaintDividers);
}

DividerSplitView::~DividerSplitView() = default;

// QSplitter calls this for each handle it makes, so every divider of these views is a
// DividerHandle.
QSplitterHandle* DividerSplitView::createHandle()
{
    return new DividerHandle(orientation(), this);
}

void DividerSplitView::repaintDividers()
{
    // count() handles cover every child; each one repaints and asks dividerColor() again.
    for (int index = 0; index < count(); ++index) {
        handle(index)->update();
    }
}

CustomSplitView::CustomSplitView(Qt::Orientation orientation, QWidget* parent)
    : DividerSplitView(orientation, parent)
{
}

QColor CustomSplitView::dividerColor() const
{
    // Checked in order: dark Aqua gives black; Aqua with a sidebar appearance of 2 also gives
    // black; any other combination, such as another appearance with that sidebar, gives the main
    // separator colour.
    if (applicationIsDarkAqua()) {
        return QColor(0, 0, 0);
    }
    if (applicationIsAqua() && ControlsHub::instance().sidebarAppearance() == 2) {
        return QColor(0, 0, 0);
    }
    return CustomColor::currentMainSeperatorColor();
}

CustomCRSplitView::CustomCRSplitView(Qt::Orientation orientation, QWidget* parent)
    : DividerSplitView(orientation, parent)
{
}

QColor CustomCRSplitView::dividerColor() const
{
    return applicationIsDarkAqua() ? QColor(0, 0, 0) : CustomColor::currentSeperatorColor();
}

} // namespace qm
