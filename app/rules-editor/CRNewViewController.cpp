/*
 * Builds the editor page that always uses the light look: the constructor names the widget and
 * loads the view at once, and setupColors applies the light palette whatever the application's
 * appearance.
 */
#include "app/rules-editor/CRNewViewController.h"

#include "app/controls/ApplicationAppearance.h"
#include "app/controls/SystemPalette.h"

namespace qm {

CRNewViewController::CRNewViewController(QWidget* parent)
    : MainViewController(parent)
{
    setObjectName(QStringLiteral("crNewViewController"));
    viewDidLoad();
}

CRNewViewController::~CRNewViewController() = default;

QString CRNewViewController::viewAppearance() const
{
    return QString::fromLatin1(kAquaAppearanceName);
}

void CRNewViewController::setupColors()
{
    // Its window colour also fills the layer background, so the page and its layer match.
    const QPalette light = systemPalette(false);
    setPalette(light);
    setLayerBackgroundColor(light.color(QPalette::Window));
}

} // namespace qm
