#pragma once

#include "platform/PlistValue.h"
#include "platform/safari/SFSafariPageProperties.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

class SFSafariTab;

// A web page in a tab of the browser, as the browser's id; pages are equal by
// id and keep it across navigations. Completions run on a thread of the
// browser's choosing (never the main thread), with nothing when the page is
// gone or the process is not hosted.
class SFSafariPage {
public:
    explicit SFSafariPage(std::int64_t identifier)
        : m_identifier(identifier)
    {
    }
    std::int64_t identifier() const { return m_identifier; }

    // Delivers a message to the extension's script in the page.
    void dispatchMessageToScriptWithName(const std::string& messageName,
                                         const PlistDictionary& userInfo = {}) const;
    void reload() const;
    void getPropertiesWithCompletionHandler(
        std::function<void(std::optional<SFSafariPageProperties>)> completionHandler) const;
    void getContainingTabWithCompletionHandler(
        std::function<void(std::optional<SFSafariTab>)> completionHandler) const;

    friend bool operator==(const SFSafariPage&, const SFSafariPage&) = default;
    friend auto operator<=>(const SFSafariPage&, const SFSafariPage&) = default;

private:
    std::int64_t m_identifier;
};

} // namespace platform
