#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

class SFSafariPage;

// A tab of a browser window, as the browser's id (see SFSafariPage).
class SFSafariTab {
public:
    explicit SFSafariTab(std::int64_t identifier)
        : m_identifier(identifier)
    {
    }
    std::int64_t identifier() const { return m_identifier; }

    void getActivePageWithCompletionHandler(
        std::function<void(std::optional<SFSafariPage>)> completionHandler) const;

    friend bool operator==(const SFSafariTab&, const SFSafariTab&) = default;
    friend auto operator<=>(const SFSafariTab&, const SFSafariTab&) = default;

private:
    std::int64_t m_identifier;
};

} // namespace platform
