#include "browser-host/KnownExtension.h"

#include "platform/BuildInfo.h"

#include <array>

namespace qm {
namespace {

KnownExtension bundled(std::string executableName, ExtensionKind kind)
{
    return KnownExtension{std::string(platform::build_info::kMainBundleIdentifier) + "." +
                              executableName,
                          executableName, kind};
}

} // namespace

std::optional<KnownExtension> findKnownExtension(std::string_view identifier)
{
    static const std::array known{
        bundled("FilterListSupplierAgent", ExtensionKind::contentBlocker),
        bundled("BrowserToolbarItem", ExtensionKind::safariExtension),
    };
    for (const auto& extension : known) {
        if (extension.identifier == identifier) {
            return extension;
        }
    }
    return std::nullopt;
}

} // namespace qm
