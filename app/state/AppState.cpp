/*
 * Keeps the application's state in one archived file and a process-wide instance of it.
 * sharedInstance() opens the file lazily under a mutex; open() makes the folder, loads the archive
 * or moves an unreadable one aside, and otherwise writes fresh defaults with a new identifier.
 * Each successful save mirrors the sync switch into user defaults, so a state rebuilt after an
 * unreadable file can keep sync on. Readers and writers go through read() and update(); saving is
 * also serialized by its own mutex.
 */
#include "app/state/AppState.h"

#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "platform/NoDestructor.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"

#include <system_error>

namespace qm {
namespace {

const platform::Logger& fileLog()
{
    static const platform::Logger log("file");
    return log;
}

struct SharedState {
    std::mutex mutex;
    std::unique_ptr<AppState> state;
};

// The mutex guards both the lazy creation and the reset of the instance.
SharedState& sharedState()
{
    // Never destroyed: work on a global queue may still read the state at exit.
    static platform::NoDestructor<SharedState> shared;
    return shared.get();
}

// The user defaults key of the sync switch's copy.
constexpr std::string_view kSyncSwitchCopyKey = "syncStatus";

// Keeps an unreadable state file as "<file>.unreadable", "<file>.unreadable-1",
// ...; where it went, or an empty path.
std::filesystem::path moveAside(const std::filesystem::path& file)
{
    auto kept = platform::moveUnreadableFileAside(file);
    if (kept) {
        platform::generalLog().error("AppState moved the unreadable state aside");
        return std::move(*kept);
    }
    fileLog().error("AppState could not move the unreadable state aside");
    return {};
}

} // namespace

AppState& AppState::sharedInstance()
{
    auto& shared = sharedState();
    std::lock_guard lock(shared.mutex);
    if (!shared.state) {
        // The reference handed out stays valid only until resetSharedInstance destroys the
        // instance.
        shared.state = open(stateFilePath());
    }
    return *shared.state;
}

void AppState::resetSharedInstance()
{
    auto& shared = sharedState();
    std::lock_guard lock(shared.mutex);
    shared.state.reset();
}

std::filesystem::path AppState::stateFilePath()
{
    return platform::containerDirectory(platform::Bundle::kMainIdentifier,
                                        platform::StandardDirectory::documents) /
           ".Data" / dataFileName;
}

std::unique_ptr<AppState> AppState::open(std::filesystem::path file)
{
    // A failed folder creation is only logged; the state is still built and the write then fails
    // and logs in turn.
    if (!platform::createPrivateFolders(file.parent_path())) {
        fileLog().error("FileHandler init error");
    }
    // Leftover temporary files from interrupted writes are cleared before the state file is read.
    platform::removeStaleTemporaries(file.parent_path());
    std::error_code error;
    std::optional<std::filesystem::path> unreadable;
    // exists() with an error code answers false when the file cannot be checked, which takes the
    // fresh-state path.
    if (std::filesystem::exists(file, error)) {
        if (auto data = loadData(file)) {
            return std::make_unique<AppState>(std::move(file), std::move(*data));
        }
        // Only an existing but unreadable file is moved aside and reported later; a missing file
        // makes a fresh state silently.
        unreadable = moveAside(file);
    }
    auto data = AppStateData::defaults();
    // The user-defaults copy, written by copySyncSwitch, outlives the lost file; it is consulted
    // only after an unreadable file.
    if (unreadable &&
        platform::UserDefaults::standardUserDefaults().boolForKey(kSyncSwitchCopyKey)) {
        // Sync stays on: its next pass fetches what the lost tokens had.
        data.preferences.set("syncStatus", 1);
        data.cloud.set("status", static_cast<std::int64_t>(SyncStatus::on));
    }
    auto state = std::make_unique<AppState>(std::move(file), std::move(data));
    state->m_replacedUnreadableFile = std::move(unreadable);
    // A fresh state is saved at once, with its new identifier, so the next launch loads it instead
    // of starting over.
    state->createData();
    return state;
}

AppState::AppState(std::filesystem::path file, AppStateData data)
    : m_file(std::move(file))
    , m_data(std::move(data))
{
}

std::optional<AppStateData> AppState::loadData(const std::filesystem::path& file)
{
    // Reads at most the small-file limit; a failed read and a failed unarchive both give nothing.
    const auto bytes = platform::readFileContents(file, platform::kMaxSmallFileSize);
    if (!bytes) {
        return std::nullopt;
    }
    return platform::KeyedUnarchiver::unarchivedObjectFromData<AppStateData>(*bytes);
}

void AppState::createData()
{
    update([](AppStateData& data) {
        data.identifier = platform::randomUuidString();
        data.installed = true;
    });
    saveData();
}

AppStateData AppState::snapshot() const
{
    return read([](const AppStateData& data) { return data; });
}

void AppState::saveData()
{
    // Saves are serialized, so two concurrent saves cannot interleave their file replacements.
    std::lock_guard saving(m_saveMutex);
    // The archive is made from the data as read at this moment; an empty result counts as a failed
    // save.
    const auto bytes =
        read([](const AppStateData& data) { return platform::KeyedArchiver::archivedData(data); });
    if (!bytes || !platform::replaceFileContents(m_file, *bytes)) {
        fileLog().error("FileHandler archiveData error");
        return;
    }
    // Mirrored only after the file was written, so the copy never runs ahead of what is saved.
    copySyncSwitch();
}

void AppState::copySyncSwitch()
{
    const bool on = checkCloudStatus();
    // User defaults are written only when the value differs from the last one copied.
    if (m_syncSwitchCopy != on) {
        platform::UserDefaults::standardUserDefaults().setBool(kSyncSwitchCopyKey, on);
        m_syncSwitchCopy = on;
    }
}

std::optional<std::filesystem::path> AppState::takeReplacedUnreadableFile()
{
    std::lock_guard lock(m_mutex);
    // The moved-aside path is handed out once; later calls get nothing.
    return std::exchange(m_replacedUnreadableFile, std::nullopt);
}

bool AppState::checkDataExists() const
{
    std::error_code error;
    return std::filesystem::exists(m_file, error);
}

void AppState::removeData()
{
    std::error_code error;
    // Removing a file that is already missing sets no error, so only real failures are logged.
    std::filesystem::remove(m_file, error);
    if (error) {
        fileLog().error("FileHandler removeFile error");
    }
}

std::string AppState::description() const
{
    return read([](const AppStateData& data) { return data.description(); });
}

bool AppState::checkCloudStatus() const
{
    return read([](const AppStateData& data) { return data.checkCloudStatus(); });
}

std::string AppState::activeLanguageRuleSet() const
{
    return read([](const AppStateData& data) { return data.activeLanguageRuleSet(); });
}

std::vector<std::string> AppState::activeLanguageRulePreferences() const
{
    return read([](const AppStateData& data) { return data.activeLanguageRulePreferences(); });
}

void AppState::resetLanguagePreferences(bool leaveAllOff)
{
    update([&](AppStateData& data) { data.resetLanguagePreferences(leaveAllOff); });
}

void AppState::updateRulesStats()
{
    update([](AppStateData& data) { data.updateRulesStats(); });
}

} // namespace qm
