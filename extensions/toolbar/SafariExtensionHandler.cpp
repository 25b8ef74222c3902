#include "extensions/toolbar/SafariExtensionHandler.h"

#include "platform/MainQueue.h"

namespace qm {

SafariExtensionHandler::SafariExtensionHandler()
    : SafariExtensionHandler(SafariExtensionViewController::sharedInstance())
{
}

SafariExtensionHandler::SafariExtensionHandler(
    std::shared_ptr<SafariExtensionViewController> controller)
    : m_safariExtensionViewController(std::move(controller))
{
}

void SafariExtensionHandler::popoverWillShowInWindow(const platform::SFSafariWindow&)
{
    platform::mainQueue().async(
        [controller = m_safariExtensionViewController] { controller->popoverWillShowInWindow(0); });
}

void SafariExtensionHandler::popoverDidCloseInWindow(const platform::SFSafariWindow&)
{
    platform::mainQueue().async(
        [controller = m_safariExtensionViewController] { controller->popoverWillCloseInWindow(); });
}

std::shared_ptr<platform::SFSafariExtensionViewController>
SafariExtensionHandler::popoverViewController()
{
    return m_safariExtensionViewController;
}

} // namespace qm
