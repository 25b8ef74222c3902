#pragma once

#include "platform/PlistValue.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A user defaults suite kept in one binary property list. Every set is a
// read-modify-write of the file under an exclusive flock on "<file>.lock"
// beside it, written through a temporary file and rename; every get reads the
// file afresh under a shared lock. So writes of other processes and threads
// are seen at once and none is lost. File errors are logged and swallowed.
// An XML property list is read as well (a set writes it back binary). Of a
// file that cannot be read whole (damaged, hostile, too large, entries of
// types this suite does not carry) the entries that can be read are used and
// the rest is logged; the next set keeps the file as "<file>.unreadable" and
// goes on with those entries. A set makes the suite's folder private and
// refuses one another user may have changed (platform::prepareHomeFolder).
// Opening a suite sweeps its folder of temporary files that killed writers
// left.
class UserDefaults {
public:
    // The suite of the running program (Bundle::identifier()):
    // <its container>/Library/Preferences/<bundle identifier>.plist.
    static UserDefaults standardUserDefaults();
    // The suite named by the application group's identifier:
    // R/groups/<group identifier>/Library/Preferences/<group identifier>.plist.
    // Any other name cannot be opened.
    static std::optional<UserDefaults> suiteNamed(std::string_view suiteName);

    // A missing key, or a value of another type, reads as 0, absent, false, 0.0.
    // Integers and booleans read each other (true is 1, non-zero is true);
    // doubles also read integers.
    std::int64_t integerForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // Null when the key is missing.
    PlistValue objectForKey(std::string_view key) const;

    void setInteger(std::string_view key, std::int64_t value);
    void setBool(std::string_view key, bool value);
    void setDouble(std::string_view key, double value);
    void setString(std::string_view key, std::string_view value);
    // Setting null removes the key.
    void setObject(std::string_view key, PlistValue value);
    void removeObjectForKey(std::string_view key);

    // Every set is already on disk: nothing to do. Kept for callers.
    bool synchronize() { return true; }

    const std::filesystem::path& filePath() const { return m_file; }

private:
    explicit UserDefaults(std::filesystem::path file);

    PlistDictionary read() const;

    std::filesystem::path m_file;
};

} // namespace platform
