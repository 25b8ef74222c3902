#include "app/rules-editor/CustomRulesPage.h"

#include "app/rules-editor/AppControllerEditorHub.h"
#include "app/rules-editor/CRViewController.h"

namespace qm {

MainViewController* makeCustomRulesPage(AppController& hub)
{
    auto* page = new CRViewController(std::make_shared<AppControllerEditorHub>(hub));
    page->setAppController(&hub);
    return page;
}

} // namespace qm
