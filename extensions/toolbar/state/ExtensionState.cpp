/*
 * Holds the extension's two flags in memory behind one mutex and archives them, through an
 * SWFileHandler, to the file named dataFileName. The constructor chooses the starting settings:
 * defaults written to a new file when none exists, the stored ones when the file reads, or
 * defaults saved over an unreadable file. Setters change memory only, so saveData must be called
 * to persist them.
 */
#include "extensions/toolbar/state/ExtensionState.h"

#include "platform/Log.h"
#include "platform/NoDestructor.h"
#include "platform/safari/SFSafariServicesVersion.h"

namespace qm {
namespace {

constexpr std::string_view kStatusUpdatedKey = "statusUpdated";
constexpr std::string_view kBlockingCounterKey = "blockingCounter";
constexpr std::string_view kDataFolderName = ".Data";

} // namespace

void ExtensionSettings::encode(platform::KeyedArchiver& archiver) const
{
    archiver.encodeBool(kStatusUpdatedKey, statusUpdated);
    archiver.encodeBool(kBlockingCounterKey, blockingCounter);
}

std::optional<ExtensionSettings> ExtensionSettings::decode(platform::KeyedUnarchiver& unarchiver)
{
    ExtensionSettings settings;
    // value_or(false) makes a missing key read as false, so decode always returns settings.
    settings.statusUpdated = unarchiver.decodeBool(kStatusUpdatedKey).value_or(false);
    settings.blockingCounter = unarchiver.decodeBool(kBlockingCounterKey).value_or(false);
    return settings;
}

ExtensionState& ExtensionState::sharedInstance()
{
    // A function-local static is built once, on the first call, and C++ makes that initialization
    // thread-safe.
    static platform::NoDestructor<ExtensionState> shared(
        SWFileHandler(kDataFolderName, Location::applicationSupport));
    return shared.get();
}

ExtensionState::ExtensionState(SWFileHandler dataFileHandler)
    : m_dataFileHandler(std::move(dataFileHandler))
    , m_settings(defaultSettings())
{
    // m_settings already holds the defaults, so a missing file is created holding them, and a
    // failed creation still leaves valid settings.
    if (!checkDataExists()) {
        // A failure is logged; the defaults hold for this run.
        (void)createData();
        return;
    }
    if (const auto stored = loadData()) {
        m_settings = *stored;
        return;
    }
    // Unreadable settings would leave both flags off for good: start again
    // from the defaults instead.
    platform::generalLog().error(
        "The extension's settings could not be read; they start again from the defaults.");
    (void)saveData();
}

// blockingCounter starts on only when the browser reports at least kBadgeServicesVersion;
// statusUpdated stays false.
ExtensionSettings ExtensionState::defaultSettings()
{
    ExtensionSettings settings;
    settings.blockingCounter = isSafariVersionAvailable(kBadgeServicesVersion);
    return settings;
}

// Returns a copy taken under the lock; the getters below go through it, so each reads a consistent
// pair of flags.
ExtensionSettings ExtensionState::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

bool ExtensionState::statusUpdated() const
{
    return settings().statusUpdated;
}

// Nothing is written to the file until saveData.
void ExtensionState::setStatusUpdated(bool statusUpdated)
{
    std::lock_guard lock(m_mutex);
    m_settings.statusUpdated = statusUpdated;
}

bool ExtensionState::blockingCounter() const
{
    return settings().blockingCounter;
}

void ExtensionState::setBlockingCounter(bool blockingCounter)
{
    std::lock_guard lock(m_mutex);
    m_settings.blockingCounter = blockingCounter;
}

bool ExtensionState::checkDataExists() const
{
    return m_dataFileHandler.fileExists(dataFileName);
}

// The lock is held across creating and writing, so no other write of the file interleaves. The
// settings are archived only if the file was created.
bool ExtensionState::createData()
{
    std::lock_guard lock(m_mutex);
    if (!m_dataFileHandler.createFile(dataFileName)) {
        platform::generalLog().error("The extension's settings file could not be created.");
        return false;
    }
    return archiveSettings();
}

bool ExtensionState::saveData()
{
    std::lock_guard lock(m_mutex);
    return archiveSettings();
}

// Takes no lock itself. createData and saveData call it while holding m_mutex, and std::mutex is
// not recursive, so locking here would deadlock.
bool ExtensionState::archiveSettings()
{
    if (m_dataFileHandler.archiveData(dataFileName, m_settings)) {
        return true;
    }
    platform::generalLog().error("The extension's settings could not be saved.");
    return false;
}

// Reads the file only; the settings in memory are left untouched.
std::optional<ExtensionSettings> ExtensionState::loadData() const
{
    return m_dataFileHandler.unarchiveData<ExtensionSettings>(dataFileName);
}

void ExtensionState::removeData()
{
    std::lock_guard lock(m_mutex);
    // A file that stays is logged; the settings in memory are unchanged.
    static_cast<void>(m_dataFileHandler.removeFile(dataFileName));
}

std::string ExtensionState::description() const
{
    const auto current = settings();
    // Flags print as 1 or 0, for example "statusUpdated: 0, blockingCounter: 1".
    return "statusUpdated: " + std::to_string(current.statusUpdated ? 1 : 0) +
           ", blockingCounter: " + std::to_string(current.blockingCounter ? 1 : 0);
}

bool ExtensionState::isSafariVersionAvailable(std::int64_t version)
{
    // Version 0 counts as available without asking the browser.
    if (version == 0) {
        return true;
    }
    const auto available = platform::SFSafariServicesVersion();
    // No version reported reads as unavailable. With version 4 reported and 5 asked, the result is
    // false.
    return available && *available >= version;
}

} // namespace qm
