#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

class SFSafariTab;
class SFSafariToolbarItem;

// A browser window, as the browser's id (see SFSafariPage).
class SFSafariWindow {
public:
    explicit SFSafariWindow(std::int64_t identifier)
        : m_identifier(identifier)
    {
    }
    std::int64_t identifier() const { return m_identifier; }

    void getActiveTabWithCompletionHandler(
        std::function<void(std::optional<SFSafariTab>)> completionHandler) const;
    // The extension's toolbar item in this window.
    void getToolbarItemWithCompletionHandler(
        std::function<void(std::optional<SFSafariToolbarItem>)> completionHandler) const;

    friend bool operator==(const SFSafariWindow&, const SFSafariWindow&) = default;
    friend auto operator<=>(const SFSafariWindow&, const SFSafariWindow&) = default;

private:
    std::int64_t m_identifier;
};

} // namespace platform
