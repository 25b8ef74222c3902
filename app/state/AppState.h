#pragma once

#include "app/state/AppStateData.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qm {

// The application's state and preferences, kept in the keyed archive "state"
// in Documents/.Data of the main application's container. One instance per
// process through sharedInstance(). Every read and change goes through one
// lock: read() and update() run a function on the fields under it (it must not
// call back into the state), snapshot() copies them out. Nothing is saved
// implicitly: callers change, then saveData().
class AppState {
public:
    // The state of this process, opened from stateFilePath() on first use.
    static AppState& sharedInstance();
    // Tests only: the next sharedInstance() opens the state of the current home
    // afresh. No other thread may still use the previous instance.
    static void resetSharedInstance();

    // The archive's file name.
    static constexpr std::string_view dataFileName = "state";
    // <main application container>/Documents/.Data/state.
    static std::filesystem::path stateFilePath();

    // The state archived in file. When there is none, or it cannot be read
    // (it is then renamed aside, not deleted), a new state is made and saved
    // at once with a fresh identifier and `installed` set. A new state in
    // place of an unreadable one takes the sync switch from its copy in the
    // user defaults (sync on: preference "syncStatus" 1, status on).
    static std::unique_ptr<AppState> open(std::filesystem::path file);

    // A state in memory, kept in file once saved.
    AppState(std::filesystem::path file, AppStateData data);
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    template <typename Reader>
    std::invoke_result_t<Reader, const AppStateData&> read(Reader&& reader) const
    {
        std::lock_guard lock(m_mutex);
        return std::forward<Reader>(reader)(std::as_const(m_data));
    }

    template <typename Writer> std::invoke_result_t<Writer, AppStateData&> update(Writer&& writer)
    {
        std::lock_guard lock(m_mutex);
        return std::forward<Writer>(writer)(m_data);
    }

    AppStateData snapshot() const;

    // Writes a snapshot of the whole state through a temporary file and
    // rename, one save at a time, so a later save always holds the later
    // state. A failure is logged; the next save writes again.
    void saveData();
    bool checkDataExists() const;
    void removeData();

    bool checkCloudStatus() const;
    std::string activeLanguageRuleSet() const;
    std::vector<std::string> activeLanguageRulePreferences() const;
    void resetLanguagePreferences(bool leaveAllOff);
    void updateRulesStats();
    // AppStateData::description() of the current fields.
    std::string description() const;

    const std::filesystem::path& filePath() const { return m_file; }
    // Once, when open() replaced an unreadable file: where it is kept, or an
    // empty path when it could not be kept.
    std::optional<std::filesystem::path> takeReplacedUnreadableFile();

private:
    static std::optional<AppStateData> loadData(const std::filesystem::path& file);
    void createData();
    // The sync switch of the saved state, copied to the user defaults when it
    // changed. Under m_saveMutex.
    void copySyncSwitch();

    const std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    std::mutex m_saveMutex;
    AppStateData m_data;
    // The sync switch last copied to the user defaults by this process.
    std::optional<bool> m_syncSwitchCopy;
    std::optional<std::filesystem::path> m_replacedUnreadableFile;
};

} // namespace qm
