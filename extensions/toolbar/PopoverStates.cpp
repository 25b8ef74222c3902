/*
 * Maps the popover's numbers to what they mean: which panel numbers are valid, which panel an
 * opening shows, what each toolbar image state changes, and what a page URL yields for the website
 * rows and for comparing hosts.
 */
#include "extensions/toolbar/PopoverStates.h"

#include "model/UrlText.h"
#include "platform/Idna.h"

namespace qm {

bool isPopoverPanel(std::int64_t panel)
{
    // With main 1 and count 6, valid panels are 1 to 6.
    return panel >= PopoverPanel::main && panel <= PopoverPanel::count;
}

std::int64_t panelForOpening(std::int64_t visualStatus, bool reloading)
{
    // A running visual selection wins over a reload.
    if (visualStatus == 1) {
        return PopoverPanel::visual;
    }
    return reloading ? PopoverPanel::reloading : PopoverPanel::main;
}

ToolbarImageChange toolbarImageChange(std::int64_t state)
{
    switch (state) {
    case ToolbarImageState::blockingOn:
        return {kToolbarItemIcon, false, PopoverPanel::main};
    case ToolbarImageState::reloading:
        return {std::nullopt, true, PopoverPanel::reloading};
    case ToolbarImageState::blockingOff:
        return {kToolbarItemIconOff, false, PopoverPanel::main};
    default:
        // Any other state leaves all three fields empty: no reload change and no panel.
        return {};
    }
}

WebsiteRows websiteRowsForURL(const std::optional<std::string>& url)
{
    WebsiteRows rows;
    if (!url) {
        return rows;
    }
    const auto host = hostFromURL(*url);
    rows.asciiHost = host.value_or("");
    rows.website = platform::idnaToUnicode(rows.asciiHost);
    const auto scheme = schemeFromURL(*url);
    // A URL without a host leaves the ASCII host empty, so forPage is false even for "https".
    rows.forPage = scheme && (*scheme == "http" || *scheme == "https") && !rows.asciiHost.empty();
    return rows;
}

bool isSameWebsite(std::string_view host, std::string_view otherHost)
{
    // Two empty hosts do not match either.
    if (host.empty() || otherHost.empty()) {
        return false;
    }
    return platform::idnaToAscii(host) == platform::idnaToAscii(otherHost);
}

} // namespace qm
