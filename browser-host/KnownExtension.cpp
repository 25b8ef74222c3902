#include "browser-host/KnownExtension.h"

#include "platform/BuildInfo.h"

#include <array>

namespace qm {
namespace {

KnownExtension bundled(std::string executableName, ExtensionKind kind, std::string pageScript = {})
{
    return KnownExtension{std::string(platform::build_info::kMainBundleIdentifier) + "." +
                              executableName,
                          executableName, kind, std::move(pageScript)};
}

} // namespace

std::span<const KnownExtension> knownExtensions()
{
    static const std::array known{
        bundled("FilterListSupplierAgent", ExtensionKind::contentBlocker),
        bundled("BrowserToolbarItem", ExtensionKind::safariExtension, "toolbar/page-script.js"),
    };
    return known;
}

std::optional<KnownExtension> findKnownExtension(std::string_view identifier)
{
    for (const auto& extension : knownExtensions()) {
        if (extension.identifier == identifier) {
            return extension;
        }
    }
    return std::nullopt;
}

} // namespace qm
