/*
 * Holds the popover's presenter under a mutex, because the extension sets it and runtime hooks
 * read it on the global queue. The dismiss and closed notices are sent to the host as commands.
 */
#include "platform/safari/SFSafariExtensionViewController.h"

#include "platform/safari/SafariHostConnection.h"
#include "platform/safari/SafariHostQuery.h"

namespace platform {

void SFSafariExtensionViewController::setPresenter(
    std::shared_ptr<SFSafariPopoverPresenter> presenter)
{
    std::lock_guard lock(m_mutex);
    m_presenter = std::move(presenter);
}

std::shared_ptr<SFSafariPopoverPresenter> SFSafariExtensionViewController::presenter() const
{
    std::lock_guard lock(m_mutex);
    return m_presenter;
}

bool SFSafariExtensionViewController::respondsToDismissPopover() const
{
    const auto connection = SafariHostConnection::current();
    // Without a current connection this is false. Otherwise it is the flag from the window's
    // hello, or false when no hello came.
    return connection && connection->facts().popoverDismissable;
}

void SFSafariExtensionViewController::dismissPopover() const
{
    safari_host::tell(toolbar_protocol::kCommandDismissPopover);
}

void SFSafariExtensionViewController::popoverDidCloseByItself() const
{
    safari_host::tell(toolbar_protocol::kCommandPopoverClosed);
}

} // namespace platform
