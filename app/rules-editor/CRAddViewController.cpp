#include "app/rules-editor/CRAddViewController.h"

#include "app/controls/ApplicationAppearance.h"

namespace qm {

CRAddViewController::CRAddViewController(QWidget* parent)
    : MainViewController(parent)
{
    setObjectName(QStringLiteral("crAddViewController"));
    viewDidLoad();
    connect(&ApplicationAppearance::instance(), &ApplicationAppearance::changed, this,
            &CRAddViewController::setupColors);
}

CRAddViewController::~CRAddViewController() = default;

void CRAddViewController::setup()
{
    setupColors();
}

} // namespace qm
