#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The extension's toolbar button in one window, as the browser's id.
class SFSafariToolbarItem {
public:
    explicit SFSafariToolbarItem(std::int64_t identifier)
        : m_identifier(identifier)
    {
    }
    std::int64_t identifier() const { return m_identifier; }

    // Whether the browser's item takes an image (told when the process starts).
    bool respondsToSetImage() const;
    // The image resource of that name; none (or a name the browser does not
    // have) shows the item's default image.
    void setImage(const std::optional<std::string>& imageName) const;
    // None removes the badge.
    void setBadgeText(const std::optional<std::string>& badgeText) const;

    friend bool operator==(const SFSafariToolbarItem&, const SFSafariToolbarItem&) = default;
    friend auto operator<=>(const SFSafariToolbarItem&, const SFSafariToolbarItem&) = default;

private:
    std::int64_t m_identifier;
};

} // namespace platform
