/*
 * Parses WebKit's console line about a load a content blocker prevented into its page and URL, and
 * gives nothing for any other text.
 */
#include "BlockedLoadMessage.h"

namespace qm {

std::optional<BlockedLoad> parseBlockedLoadMessage(std::string_view text)
{
    constexpr std::string_view prefix = "Content blocker prevented frame displaying ";
    constexpr std::string_view middle = " from loading a resource from ";
    if (!text.starts_with(prefix)) {
        return std::nullopt;
    }
    text.remove_prefix(prefix.size());
    // URLs hold no spaces, so the first separator ends the page.
    const auto separator = text.find(middle);
    // A separator at position 0 would leave an empty page.
    if (separator == std::string_view::npos || separator == 0) {
        return std::nullopt;
    }
    const auto page = text.substr(0, separator);
    const auto url = text.substr(separator + middle.size());
    // A space in either part means the text is not exactly that message.
    if (url.empty() || page.find(' ') != std::string_view::npos ||
        url.find(' ') != std::string_view::npos) {
        return std::nullopt;
    }
    return BlockedLoad{std::string(page), std::string(url)};
}

} // namespace qm
