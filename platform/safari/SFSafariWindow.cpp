/*
 * Asks the host for objects belonging to one browser window. Each request carries the window's id
 * under "window".
 */
#include "platform/safari/SFSafariWindow.h"

#include "platform/safari/SFSafariTab.h"
#include "platform/safari/SFSafariToolbarItem.h"
#include "platform/safari/SafariHostQuery.h"

namespace platform {

void SFSafariWindow::getActiveTabWithCompletionHandler(
    std::function<void(std::optional<SFSafariTab>)> completionHandler) const
{
    // The completion gets the window's active tab or nothing.
    safari_host::askForObject<SFSafariTab>(toolbar_protocol::kRequestActiveTab,
                                           {{"window", m_identifier}},
                                           std::move(completionHandler));
}

void SFSafariWindow::getToolbarItemWithCompletionHandler(
    std::function<void(std::optional<SFSafariToolbarItem>)> completionHandler) const
{
    // The completion gets this window's toolbar item or nothing.
    safari_host::askForObject<SFSafariToolbarItem>(toolbar_protocol::kRequestToolbarItem,
                                                   {{"window", m_identifier}},
                                                   std::move(completionHandler));
}

} // namespace platform
