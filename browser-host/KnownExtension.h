#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm {

enum class ExtensionKind { contentBlocker, safariExtension };

// An extension the browser knows: its identifier, its executable in the
// helper folder, its page script among the resources (empty: none), and the
// name and the line that its settings show a person.
struct KnownExtension {
    std::string identifier;
    std::string executableName;
    ExtensionKind kind;
    std::string pageScript;
    std::string displayName;
    std::string summary;
};

std::optional<KnownExtension> findKnownExtension(std::string_view identifier);

// Every extension the browser knows, content blockers first.
std::span<const KnownExtension> knownExtensions();

} // namespace qm
