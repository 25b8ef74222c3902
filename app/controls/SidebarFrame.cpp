/*
 * Builds the sidebar's nested layouts. The view gets a zero-margin layout holding a
 * VisualEffectView. The material gets a vertical layout whose first row holds the image and the
 * given title. The caller adds the list and buttons to the returned layout, below the header.
 */
#include "app/controls/SidebarFrame.h"

#include "app/controls/ThemedViews.h"
#include "app/controls/VisualEffectView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {

QVBoxLayout* buildSidebarFrame(ProfileListView& view, QLabel* title)
{
    auto* fill = new QVBoxLayout(&view);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* material = new VisualEffectView;
    fill->addWidget(material);
    view.profileVisualEffectView = material;

    auto* layout = new QVBoxLayout(material);
    layout->setContentsMargins(0, 24, 0, 10);
    layout->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 18, 4);
    header->setSpacing(6);
    auto* image = new QLabel;
    image->setObjectName(QStringLiteral("profilesImageView"));
    header->addWidget(image);
    header->addWidget(title);
    // The stretch keeps the image and title together at the leading edge.
    header->addStretch();
    layout->addLayout(header);
    view.profilesImageView = image;
    view.titleHeaderLabel = title;
    return layout;
}

} // namespace qm
