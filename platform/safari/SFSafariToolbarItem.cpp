/*
 * Sends toolbar-item commands to the host, keyed by the item's browser id. The hello facts decide
 * whether images are supported.
 */
#include "platform/safari/SFSafariToolbarItem.h"

#include "platform/safari/SafariHostConnection.h"
#include "platform/safari/SafariHostQuery.h"

namespace platform {

using namespace toolbar_protocol;

namespace {

Json textOrNull(const std::optional<std::string>& text)
{
    // None becomes JSON null, which is what clears the image or badge on the browser's side.
    return text ? Json(*text) : Json();
}

} // namespace

bool SFSafariToolbarItem::respondsToSetImage() const
{
    const auto connection = SafariHostConnection::current();
    // This is false without a connection, or when the hello did not arrive before the wait ended.
    return connection && connection->facts().toolbarItemTakesImage;
}

void SFSafariToolbarItem::setImage(const std::optional<std::string>& imageName) const
{
    safari_host::tell(kCommandSetImage, {{"item", m_identifier}, {"image", textOrNull(imageName)}});
}

void SFSafariToolbarItem::setBadgeText(const std::optional<std::string>& badgeText) const
{
    safari_host::tell(kCommandSetBadge, {{"item", m_identifier}, {"badge", textOrNull(badgeText)}});
}

} // namespace platform
