#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm {

enum class ExtensionKind { contentBlocker, safariExtension };

// An extension the browser knows: its identifier and its executable in the
// helper folder.
struct KnownExtension {
    std::string identifier;
    std::string executableName;
    ExtensionKind kind;
};

std::optional<KnownExtension> findKnownExtension(std::string_view identifier);

// Every extension the browser knows, content blockers first.
std::span<const KnownExtension> knownExtensions();

} // namespace qm
