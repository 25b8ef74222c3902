/*
 * Sends page commands and page queries to the host, keyed by the page's browser id. Property
 * replies are parsed into SFSafariPageProperties.
 */
#include "platform/safari/SFSafariPage.h"

#include "platform/safari/SFSafariTab.h"
#include "platform/safari/SafariHostQuery.h"

namespace platform {

using namespace toolbar_protocol;

void SFSafariPage::dispatchMessageToScriptWithName(const std::string& messageName,
                                                   const PlistDictionary& userInfo) const
{
    // The plist user info is turned into JSON so that it fits in the frame.
    safari_host::tell(
        kCommandDispatchMessage,
        {{"page", m_identifier}, {"name", messageName}, {"userInfo", jsonFromPlist(userInfo)}});
}

void SFSafariPage::reload() const
{
    safari_host::tell(kCommandReloadPage, {{"page", m_identifier}});
}

void SFSafariPage::getPropertiesWithCompletionHandler(
    std::function<void(std::optional<SFSafariPageProperties>)> completionHandler) const
{
    // The completion is moved into the reply callback, and the callback runs whenever the reply
    // arrives.
    safari_host::ask(kRequestPageProperties, {{"page", m_identifier}},
                     [completionHandler = std::move(completionHandler)](const Json* reply) {
                         if (!completionHandler) {
                             return;
                         }
                         // A null reply is treated as an empty value, so it ends in nothing below.
                         const Json value = reply ? *reply : Json();
                         const auto title = value.is_object() ? value.find("title") : value.end();
                         // A string title is required. Without one, the whole reply counts as no
                         // properties.
                         if (title == value.end() || !title->is_string()) {
                             completionHandler(std::nullopt);
                             return;
                         }
                         SFSafariPageProperties properties;
                         properties.title = title->get<std::string>();
                         // The url is optional: a missing or non-string url leaves it as none.
                         if (const auto url = value.find("url");
                             url != value.end() && url->is_string()) {
                             properties.url = url->get<std::string>();
                         }
                         const auto active = value.find("active");
                         // Only a boolean true counts as active. For example,
                         // {"title":"A","active":"yes"} gives title "A", no url and active false.
                         properties.active =
                             active != value.end() && active->is_boolean() && active->get<bool>();
                         completionHandler(std::move(properties));
                     });
}

void SFSafariPage::getContainingTabWithCompletionHandler(
    std::function<void(std::optional<SFSafariTab>)> completionHandler) const
{
    // The page id goes in the fields, and the completion gets an SFSafariTab or nothing.
    safari_host::askForObject<SFSafariTab>(kRequestContainingTab, {{"page", m_identifier}},
                                           std::move(completionHandler));
}

} // namespace platform
