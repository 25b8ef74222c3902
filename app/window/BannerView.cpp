/*
 * Builds a bar holding one centred label and colours it from the two colour functions it was
 * given. The bar's height stays at 28 pixels through its size hint and its fixed vertical size
 * policy.
 */
#include "app/window/BannerView.h"

#include "app/controls/CustomFont.h"
#include "app/controls/CustomView.h"

#include <QHBoxLayout>
#include <QLabel>

namespace qm {
namespace {

constexpr int kBarHeight = 28;

} // namespace

BannerView::BannerView(ColorSource fill, ColorSource text, QWidget* parent)
    : LayerView(parent)
    , m_fill(fill)
    , m_text(text)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    label->setFont(CustomFont::fontWithSizeAndWeight(12, FontWeight::medium));
    layout->addWidget(label);
    m_label = label;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Called once here so the colours are already set before the bar is first shown.
    updateLayer();
}

BannerView::~BannerView() = default;

void BannerView::updateLayer()
{
    setLayerBackgroundColor(m_fill());
    setTextColor(m_label, m_text());
}

QSize BannerView::sizeHint() const
{
    return {LayerView::sizeHint().width(), kBarHeight};
}

} // namespace qm
