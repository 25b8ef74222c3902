/*
 * Holds the fixed table of extensions the browser knows and looks them up by identifier. bundled
 * builds each entry's identifier from the main bundle identifier, a dot and the executable name,
 * so the identifier and the executable always agree.
 */
#include "browser-host/KnownExtension.h"

#include "platform/BuildInfo.h"

#include <array>

namespace qm {
namespace {

KnownExtension bundled(std::string executableName, ExtensionKind kind, std::string displayName,
                       std::string summary, std::string pageScript = {})
{
    return KnownExtension{std::string(platform::build_info::kMainBundleIdentifier) + "." +
                              executableName,
                          executableName,
                          kind,
                          std::move(pageScript),
                          std::move(displayName),
                          std::move(summary)};
}

} // namespace

std::span<const KnownExtension> knownExtensions()
{
    // A function-local static built on first use, so the span returned below stays valid for the
    // rest of the program.
    static const std::array known{
        bundled("FilterListSupplierAgent", ExtensionKind::contentBlocker, "Quillmere Blocker",
                "Blocks the content of web pages with the rules of Quillmere's active profile."),
        bundled("BrowserToolbarItem", ExtensionKind::safariExtension, "Quillmere Toolbar Button",
                "Shows Quillmere's button in the toolbar, with the blocked resources of the page.",
                "toolbar/page-script.js"),
    };
    return known;
}

std::optional<KnownExtension> findKnownExtension(std::string_view identifier)
{
    for (const auto& extension : knownExtensions()) {
        // A linear scan over the table that returns a copy, so the caller owns what it gets.
        if (extension.identifier == identifier) {
            return extension;
        }
    }
    return std::nullopt;
}

} // namespace qm
