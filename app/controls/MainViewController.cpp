/*
 * Paints a page's background in a colour that setupColors picks. The colour stays invalid, and
 * nothing is painted, until viewDidLoad or a subclass first sets it. Only after that do appearance
 * changes call setupColors again.
 */
#include "app/controls/MainViewController.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/CustomColor.h"

#include <QPainter>

namespace qm {

MainViewController::MainViewController(QWidget* parent)
    : QWidget(parent)
{
    // A page coloured once takes its colours again on every change.
    connect(&ApplicationAppearance::instance(), &ApplicationAppearance::changed, this, [this] {
        // An invalid colour means the page has not been coloured yet, so an appearance change
        // before viewDidLoad does nothing.
        if (m_backgroundColor.isValid()) {
            setupColors();
        }
    });
}

MainViewController::~MainViewController() = default;

void MainViewController::viewDidLoad()
{
    setupColors();
}

void MainViewController::setupColors()
{
    setLayerBackgroundColor(CustomColor::backgroundColor());
}

void MainViewController::setLayerBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void MainViewController::paintEvent(QPaintEvent*)
{
    if (m_backgroundColor.isValid()) {
        QPainter(this).fillRect(rect(), m_backgroundColor);
    }
}

} // namespace qm
