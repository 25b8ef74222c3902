/*
 * Keeps per-extension enabled flags in a JSON file and saves changes under the browser's lock.
 * Every query and every change reads the file afresh through readStates, so nothing is cached
 * between calls. A missing, unparsable or non-object file counts as empty, which means every
 * extension is enabled. setEnabled rewrites the whole object atomically, and storeExtensionEnabled
 * adds the known-extension check and the lock around it.
 */
#include "browser-host/ExtensionStates.h"

#include "browser-host/BrowserFiles.h"
#include "browser-host/KnownExtension.h"
#include "platform/FileContents.h"
#include "platform/FileLock.h"
#include "platform/Log.h"

#include <nlohmann/json.hpp>

namespace qm {
namespace {

nlohmann::json readStates(const std::filesystem::path& file)
{
    const auto contents = platform::readFileText(file, platform::kMaxSmallFileSize);
    // When the file cannot be read, the empty object means every extension counts as enabled,
    // without a log entry.
    if (!contents) {
        return nlohmann::json::object();
    }
    // Parsing without exceptions yields a discarded value on bad JSON, and that value fails
    // is_object just as any non-object does.
    auto states = nlohmann::json::parse(*contents, nullptr, false);
    if (!states.is_object()) {
        platform::generalLog().error(
            "The extension states are unreadable; every extension counts as enabled");
        return nlohmann::json::object();
    }
    return states;
}

} // namespace

ExtensionStates::ExtensionStates(std::filesystem::path file)
    : m_file(std::move(file))
{
}

bool ExtensionStates::isEnabled(std::string_view identifier) const
{
    const auto states = readStates(m_file);
    const auto state = states.find(identifier);
    // Only an explicit false disables: absent keys and non-boolean values read as enabled.
    return state == states.end() || !state->is_boolean() || state->get<bool>();
}

std::optional<std::string> ExtensionStates::setEnabled(std::string_view identifier, bool enabled)
{
    auto states = readStates(m_file);
    // Other identifiers in the file are kept; a broken file is replaced by one that holds only
    // this entry.
    states[std::string(identifier)] = enabled;
    return browser_files::writeFileAtomically(m_file, states.dump(2) + "\n");
}

std::optional<HostFailure> storeExtensionEnabled(std::string_view identifier, bool enabled)
{
    if (!findKnownExtension(identifier)) {
        return unknownExtension(identifier, "extension");
    }
    // The lock is taken after the identifier check, so unknown identifiers never touch it; it
    // serialises setEnabled's read-modify-write with the other holders of the lock.
    const platform::FileLock lock(browser_files::lockFile());
    if (!lock.isHeld()) {
        return HostFailure{platform::browser_host::ErrorCode::browserFailed,
                           "The browser cannot lock " + browser_files::lockFile().string() + "."};
    }
    if (const auto reason =
            ExtensionStates(browser_files::extensionStatesFile()).setEnabled(identifier, enabled)) {
        return HostFailure{platform::browser_host::ErrorCode::browserFailed,
                           "The extension state cannot be saved: " + *reason};
    }
    return std::nullopt;
}

} // namespace qm
