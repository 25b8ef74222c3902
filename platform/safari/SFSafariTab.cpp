/*
 * Asks the host for a tab's active page. The request carries the tab's id, and the completion gets
 * an SFSafariPage or nothing.
 */
#include "platform/safari/SFSafariTab.h"

#include "platform/safari/SFSafariPage.h"
#include "platform/safari/SafariHostQuery.h"

namespace platform {

void SFSafariTab::getActivePageWithCompletionHandler(
    std::function<void(std::optional<SFSafariPage>)> completionHandler) const
{
    safari_host::askForObject<SFSafariPage>(toolbar_protocol::kRequestActivePage,
                                            {{"tab", m_identifier}}, std::move(completionHandler));
}

} // namespace platform
