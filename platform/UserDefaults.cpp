/*
 * Keeps a defaults suite in one property list file, guarded by flock on a sibling lock file.
 * Readers take a shared lock and read the whole file afresh; a writer holds an exclusive lock for
 * its whole read-modify-write. Every typed getter goes through objectForKey and read(), and every
 * setter goes through setObject, so each call is one file access. readSuite salvages what a
 * damaged file still holds, and setObject moves such a file aside before writing over it.
 */
#include "platform/UserDefaults.h"

#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

const Logger& defaultsLog()
{
    // Built on first use; a function-local static is initialised once even when several threads
    // race to it.
    static const Logger log("defaults");
    return log;
}

std::filesystem::path preferencesFile(const std::filesystem::path& container,
                                      std::string_view identifier)
{
    return container / "Library" / "Preferences" / (std::string(identifier) + ".plist");
}

// Holds a shared or exclusive flock on a suite's lock file for its lifetime.
class SuiteLock {
public:
    // O_CREAT creates the lock file on first use, with at most owner read and write permission
    // (0600).
    SuiteLock(const std::filesystem::path& file, int operation)
        : m_descriptor(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        // When the lock file cannot be opened, the object stays unlocked and the destructor has
        // nothing to close.
        if (m_descriptor < 0) {
            return;
        }
        int result = 0;
        // A signal that interrupts a blocking flock makes it fail with EINTR; retrying keeps the
        // signal from costing the lock.
        do {
            result = ::flock(m_descriptor, operation);
        } while (result != 0 && errno == EINTR);
        m_locked = result == 0;
    }
    ~SuiteLock()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor); // releases the lock
        }
    }
    SuiteLock(const SuiteLock&) = delete;
    SuiteLock& operator=(const SuiteLock&) = delete;

    bool locked() const { return m_locked; }

private:
    int m_descriptor;
    bool m_locked = false;
};

std::filesystem::path lockFileFor(const std::filesystem::path& file)
{
    // Appended to the whole path, not replacing its extension: "a.plist" is locked through
    // "a.plist.lock".
    return file.string() + ".lock";
}

// What a suite's file gives: as many of its entries as can be read, and
// whether that is all of it (no file is a whole empty suite).
struct SuiteContents {
    PlistDictionary entries;
    bool whole = true;
};

std::string joined(const std::vector<std::string>& keys)
{
    std::string text;
    for (const auto& key : keys) {
        // Separates keys with ", ": {"a", "b"} gives "a, b".
        text += (text.empty() ? "" : ", ") + key;
    }
    return text;
}

// The suite in file, binary or XML; what cannot be read is logged with the
// reason.
SuiteContents readSuite(const std::filesystem::path& file)
{
    std::error_code error;
    // symlink_status looks at a link itself, so a symbolic link counts as present and goes through
    // the read below rather than counting as an empty suite.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        return {};
    }
    const auto bytes = readFileContents(file, kMaxSmallFileSize);
    if (!bytes) {
        defaultsLog().error("UserDefaults: cannot read " + file.string());
        // A file that exists but cannot be read is not whole, so the next set moves it aside
        // instead of writing over it.
        return {{}, false};
    }
    auto read = readPlistDictionary(*bytes);
    if (read.refusal) {
        defaultsLog().error("UserDefaults: cannot read " + file.string() + ": " + *read.refusal);
        return {{}, false};
    }
    if (!read.leftOut.empty()) {
        defaultsLog().error("UserDefaults: cannot read the keys " + joined(read.leftOut) + " of " +
                            file.string());
    }
    return {std::move(read.entries), read.leftOut.empty()};
}

} // namespace

UserDefaults::UserDefaults(std::filesystem::path file)
    : m_file(std::move(file))
{
    removeStaleTemporaries(m_file.parent_path());
}

UserDefaults UserDefaults::standardUserDefaults()
{
    const auto identifier = Bundle::identifier();
    return UserDefaults(preferencesFile(containerRoot(identifier), identifier));
}

std::optional<UserDefaults> UserDefaults::suiteNamed(std::string_view suiteName)
{
    const auto container = groupContainer(suiteName);
    // A name without a group container gives no suite.
    if (!container) {
        return std::nullopt;
    }
    return UserDefaults(preferencesFile(*container, suiteName));
}

PlistDictionary UserDefaults::read() const
{
    std::error_code error;
    // Checking first means that reading a suite never written creates no lock file and takes no
    // lock.
    if (!std::filesystem::exists(m_file, error)) {
        return {};
    }
    const SuiteLock lock(lockFileFor(m_file), LOCK_SH);
    return readSuite(m_file).entries;
}

void UserDefaults::setObject(std::string_view key, PlistValue value)
{
    // The folder is prepared before locking, so the lock file can be created inside it.
    if (const auto refusal = prepareHomeFolder(m_file.parent_path())) {
        defaultsLog().error("UserDefaults: cannot write " + m_file.string() + ": " +
                            refusal->reason);
        return;
    }
    const SuiteLock lock(lockFileFor(m_file), LOCK_EX);
    if (!lock.locked()) {
        defaultsLog().error("UserDefaults: cannot lock " + m_file.string());
        return;
    }
    auto stored = readSuite(m_file);
    if (!stored.whole) {
        // Kept whole for whoever can read it; the suite goes on with what
        // could be read of it.
        const auto aside = moveUnreadableFileAside(m_file);
        // When the file cannot be moved aside nothing is written, so the entries that could not be
        // read are not overwritten.
        if (!aside) {
            defaultsLog().error("UserDefaults: cannot move " + m_file.string() +
                                " aside; not written");
            return;
        }
        defaultsLog().error("UserDefaults: kept the unreadable suite as " + aside->string() +
                            (stored.entries.empty()
                                 ? "; nothing in it could be read, so the suite starts empty"
                                 : "; the suite goes on with the " +
                                       std::to_string(stored.entries.size()) +
                                       " keys read from it"));
    }
    auto& dictionary = stored.entries;
    if (value.isNull()) {
        dictionary.remove(key);
    } else {
        dictionary.set(key, std::move(value));
    }
    const auto bytes = PlistValue(std::move(dictionary)).toBinary();
    // A failed write is only logged; the lock is released when it goes out of scope in either
    // case.
    if (!bytes || !replaceFileContents(m_file, *bytes)) {
        defaultsLog().error("UserDefaults: cannot write " + m_file.string());
    }
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const
{
    const auto value = objectForKey(key);
    // A stored true reads as 1; a stored double such as 2.5 reads as 0, because only integers and
    // booleans are taken.
    if (const auto* integer = value.get<std::int64_t>()) {
        return *integer;
    }
    if (const auto* boolean = value.get<bool>()) {
        return *boolean ? 1 : 0;
    }
    return 0;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const
{
    auto value = objectForKey(key);
    // The value is a local copy, so its string can be moved out.
    if (auto* text = value.get<std::string>()) {
        return std::move(*text);
    }
    return std::nullopt;
}

bool UserDefaults::boolForKey(std::string_view key) const
{
    const auto value = objectForKey(key);
    if (const auto* boolean = value.get<bool>()) {
        return *boolean;
    }
    if (const auto* integer = value.get<std::int64_t>()) {
        return *integer != 0;
    }
    return false;
}

double UserDefaults::doubleForKey(std::string_view key) const
{
    const auto value = objectForKey(key);
    if (const auto* real = value.get<double>()) {
        return *real;
    }
    if (const auto* integer = value.get<std::int64_t>()) {
        // A stored integer 3 reads as 3.0; integers beyond 2^53 may lose precision in the
        // conversion.
        return static_cast<double>(*integer);
    }
    return 0.0;
}

PlistValue UserDefaults::objectForKey(std::string_view key) const
{
    // Each lookup reads and parses the whole file again under a shared lock.
    auto dictionary = read();
    auto* value = dictionary.find(key);
    // The entry is moved out of the local dictionary, which is discarded right after.
    return value ? std::move(*value) : PlistValue();
}

void UserDefaults::setInteger(std::string_view key, std::int64_t value)
{
    setObject(key, PlistValue(value));
}

void UserDefaults::setBool(std::string_view key, bool value)
{
    setObject(key, PlistValue(value));
}

void UserDefaults::setDouble(std::string_view key, double value)
{
    setObject(key, PlistValue(value));
}

void UserDefaults::setString(std::string_view key, std::string_view value)
{
    setObject(key, PlistValue(value));
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    setObject(key, PlistValue());
}

} // namespace platform
