#include "app/controls/MainViewController.h"

#include "app/controls/CustomColor.h"

#include <QPainter>

namespace qm {

MainViewController::MainViewController(QWidget* parent)
    : QWidget(parent)
{
}

MainViewController::~MainViewController() = default;

void MainViewController::viewDidLoad()
{
    setupColors();
}

void MainViewController::setupColors()
{
    m_backgroundColor = CustomColor::backgroundColor();
    update();
}

void MainViewController::paintEvent(QPaintEvent*)
{
    if (m_backgroundColor.isValid()) {
        QPainter(this).fillRect(rect(), m_backgroundColor);
    }
}

} // namespace qm
