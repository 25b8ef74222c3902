/*
 * Keeps the embedded cloud's SQLite file open and runs each transaction on it. Opening prepares
 * the folder and its three files as private, opens the connection, records the file's device and
 * inode, and sets the journal and schema in setUpWhileBusy. Any failure goes to refuse, which
 * closes the connection and keeps the reason. transact holds the mutex, reopens after a busy
 * refusal, calls followFile to notice a file replaced at the path, and wraps the caller's work in
 * BEGIN IMMEDIATE and COMMIT, rolling back on a failed statement or an exception. After each
 * commit it notes the log's identity so that a later reopen can tell that log from one made since.
 */
#include "platform/cloudkit/SqliteBackend.h"

#include "platform/PrivateFiles.h"
#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/SqliteStatement.h"
#include "platform/cloudkit/SqliteTransaction.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace platform::ck {
namespace {

// Between two tries of a set-up that found the file busy.
constexpr std::chrono::milliseconds kSetUpRetryPause{10};

// Runs only on a file whose user_version is 0, inside prepareSchema's transaction. Its last
// statement stamps the version that is compared with kSchemaVersion.
constexpr const char* kSchema = R"sql(
CREATE TABLE databases (
    container TEXT NOT NULL, user TEXT NOT NULL,
    epoch INTEGER NOT NULL, change_number INTEGER NOT NULL,
    used_bytes INTEGER NOT NULL, quota_bytes INTEGER,
    PRIMARY KEY (container, user));
CREATE TABLE zones (
    container TEXT NOT NULL, user TEXT NOT NULL, zone TEXT NOT NULL,
    status INTEGER NOT NULL, epoch INTEGER NOT NULL, change_number INTEGER NOT NULL,
    PRIMARY KEY (container, user, zone));
CREATE INDEX zones_by_change ON zones (container, user, change_number);
CREATE TABLE records (
    container TEXT NOT NULL, user TEXT NOT NULL, zone TEXT NOT NULL, name TEXT NOT NULL,
    type TEXT NOT NULL, fields TEXT NOT NULL, size INTEGER NOT NULL,
    change_number INTEGER NOT NULL, deleted INTEGER NOT NULL,
    PRIMARY KEY (container, user, zone, name));
CREATE INDEX records_by_change ON records (container, user, zone, change_number);
CREATE TABLE subscriptions (
    container TEXT NOT NULL, user TEXT NOT NULL, id TEXT NOT NULL,
    content_available INTEGER NOT NULL, sound_name TEXT NOT NULL,
    PRIMARY KEY (container, user, id));
CREATE TABLE devices (
    container TEXT NOT NULL, user TEXT NOT NULL, device TEXT NOT NULL, push_token BLOB NOT NULL,
    PRIMARY KEY (container, user, device));
CREATE TABLE pushes (
    container TEXT NOT NULL, user TEXT NOT NULL, device TEXT NOT NULL, subscription TEXT NOT NULL,
    PRIMARY KEY (container, user, device, subscription));
CREATE TABLE faults (
    id INTEGER PRIMARY KEY AUTOINCREMENT, device TEXT NOT NULL, operation TEXT,
    code INTEGER NOT NULL, scope TEXT NOT NULL, target TEXT NOT NULL, retry_after REAL,
    remaining INTEGER NOT NULL, after_pages INTEGER NOT NULL);
CREATE TABLE limits (
    id INTEGER PRIMARY KEY CHECK (id = 1), items INTEGER NOT NULL,
    request_bytes INTEGER NOT NULL, record_bytes INTEGER NOT NULL,
    default_quota_bytes INTEGER NOT NULL);
PRAGMA user_version = 1;
)sql";

bool execute(sqlite3* database, const char* sql)
{
    // sqlite3_exec runs every statement in sql in turn, so the whole schema goes in one call. Its
    // message stays readable through sqlite3_errmsg.
    return sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// SQLite's file of the write-ahead log or of its index beside the store.
std::filesystem::path journalFile(const std::filesystem::path& store, std::string_view suffix)
{
    // Appends to the path instead of replacing an extension: cloud.sqlite gives cloud.sqlite-wal
    // and cloud.sqlite-shm.
    auto file = store;
    file += suffix;
    return file;
}

} // namespace

SqliteBackend::SqliteBackend(std::filesystem::path folder, std::chrono::milliseconds busyTimeout)
    : m_file(std::move(folder) / kFileName)
    , m_busyTimeout(busyTimeout)
{
    open();
}

SqliteBackend::~SqliteBackend()
{
    close();
}

std::optional<SqliteBackend::FileIdentity>
SqliteBackend::identityOf(const std::filesystem::path& file)
{
    struct stat status {};
    // lstat, not stat, so a symbolic link put at the path gets its own identity rather than its
    // target's and counts as a replacement. A missing path gives nothing.
    if (::lstat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

void SqliteBackend::close()
{
    // sqlite3_close_v2 accepts a null handle, so closing twice does nothing. Clearing m_opened
    // lets followFile and transact see that no file is open.
    sqlite3_close_v2(m_database);
    m_database = nullptr;
    m_opened.reset();
}

void SqliteBackend::followFile()
{
    // A missing file (identity nothing) and another inode at the path both differ from m_opened
    // and trigger a reopen.
    if (!m_database || identityOf(m_file) == m_opened) {
        return;
    }
    cloudLog().info("The cloud store was deleted or replaced; it is opened again: " +
                    m_file.string());
    close();
    // SQLite leaves the log of a file that moved away; the new file would
    // take its pages for its own. A log someone made since is the new file's.
    const auto log = journalFile(m_file, "-wal");
    // The log counts as stale only if it is the very file seen at the last commit. For example, a
    // cloud.sqlite-wal that another process recreated with a new inode is left for the new file.
    const bool stale = m_log && identityOf(log) == m_log;
    m_log.reset();
    if (stale) {
        for (const auto& file : {log, journalFile(m_file, "-shm")}) {
            // A file that is already gone is not an error: remove returns false without setting
            // error.
            if (std::error_code error; !std::filesystem::remove(file, error) && error) {
                return refuse("the file " + file.string() + " of the file that moved away " +
                              "cannot be removed: " + error.message());
            }
        }
    }
    open();
}

void SqliteBackend::open()
{
    // A fresh open forgets the last refusal and its busy mark; each early return below sets them
    // again through refuse.
    m_refusal.reset();
    m_setUpBusy = false;
    if (auto refusal = platform::preparePrivateFolder(m_file.parent_path())) {
        return refuse("the folder " + m_file.parent_path().string() +
                      " is refused: " + refusal->reason);
    }
    // The log and its index are checked as well, so a link or a foreign file at either path is
    // refused before SQLite opens them.
    for (const auto& file : {m_file, journalFile(m_file, "-wal"), journalFile(m_file, "-shm")}) {
        if (auto refusal = platform::preparePrivateFile(file)) {
            return refuse("the file " + file.string() + " is refused: " + refusal->reason);
        }
    }
    // NOMUTEX leaves locking to m_mutex, which serializes every use of the connection. NOFOLLOW
    // makes SQLite refuse a store path that is a symbolic link.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(m_file.c_str(), &m_database, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, so the message is read from that
        // handle and refuse closes it.
        return refuse("the file " + m_file.string() +
                      " cannot be opened: " + sqlite3_errmsg(m_database));
    }
    // A file SQLite has just made: private like the folder.
    if (auto refusal = platform::preparePrivateFile(m_file)) {
        return refuse("the file " + m_file.string() + " is refused: " + refusal->reason);
    }
    // The identity is taken after the open, so followFile compares against the file that SQLite
    // actually opened.
    m_opened = identityOf(m_file);
    sqlite3_busy_timeout(m_database, static_cast<int>(m_busyTimeout.count()));
    if (auto failure = setUpWhileBusy()) {
        // Only a busy failure marks the refusal for a retry. A newer schema or any other failure
        // stays refused, since transact reopens only when m_setUpBusy is set and followFile
        // returns early without a database.
        m_setUpBusy = failure->busy;
        return refuse("the file " + m_file.string() + " " + failure->reason);
    }
}

std::optional<SqliteBackend::SetUpFailure> SqliteBackend::setUpWhileBusy()
{
    // Changing the journal mode of a new file gives up at once when another
    // connection sets the file up too (SQLite's busy handler is not asked),
    // so the whole set-up is tried again until the busy time-out.
    const auto deadline = std::chrono::steady_clock::now() + m_busyTimeout;
    // With the default 10000 ms time-out, a busy set-up is tried about every 10 ms until the
    // deadline; the last failure is then returned, still marked busy.
    auto failure = setUp();
    if (failure && failure->busy) {
        cloudLog().info("The cloud store is busy; its set-up waits: " + m_file.string());
    }
    while (failure && failure->busy && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kSetUpRetryPause);
        failure = setUp();
    }
    return failure;
}

std::optional<SqliteBackend::SetUpFailure> SqliteBackend::setUp()
{
    if (!execute(m_database, "PRAGMA journal_mode = WAL") ||
        !execute(m_database, "PRAGMA synchronous = NORMAL")) {
        return lastFailure("cannot be set up");
    }
    return prepareSchema();
}

std::optional<SqliteBackend::SetUpFailure> SqliteBackend::prepareSchema()
{
    // The write lock is taken before the version is read, so two processes setting up a new file
    // cannot both see 0 and both run kSchema.
    if (!execute(m_database, "BEGIN IMMEDIATE")) {
        return lastFailure("cannot be read");
    }
    SqliteStatement version(m_database, "PRAGMA user_version");
    std::optional<SetUpFailure> failure;
    if (!version || version.step() != SQLITE_ROW) {
        failure = lastFailure("cannot be read");
    } else if (version.int64Column(0) > kSchemaVersion) {
        // A newer schema is not marked busy, because trying again would not help.
        failure = {"has a newer schema (" + std::to_string(version.int64Column(0)) + ")", false};
    } else if ((version.int64Column(0) == 0 && !execute(m_database, kSchema)) ||
               !execute(m_database, "COMMIT")) {
        failure = lastFailure("cannot be set up");
    }
    if (failure) {
        // Undoes whatever BEGIN IMMEDIATE opened, including a half-run kSchema.
        execute(m_database, "ROLLBACK");
    }
    return failure;
}

SqliteBackend::SetUpFailure SqliteBackend::lastFailure(std::string what) const
{
    // SQLite's primary result code is the low byte of the extended one, so every extended busy
    // code also counts as busy.
    return {std::move(what) + ": " + sqlite3_errmsg(m_database),
            (sqlite3_extended_errcode(m_database) & 0xff) == SQLITE_BUSY};
}

void SqliteBackend::refuse(std::string reason)
{
    close();
    cloudLog().error("The cloud store cannot be used: " + reason);
    // The reason outlives the closed connection; refusal() reads it under the mutex, and transact
    // puts it into its error.
    m_refusal = std::move(reason);
}

std::optional<std::string> SqliteBackend::refusal() const
{
    std::lock_guard lock(m_mutex);
    return m_refusal;
}

std::optional<Error> SqliteBackend::storeError(std::string_view what) const
{
    return Error::make(ErrorCode::internalError, std::string(what) + ": " + m_file.string());
}

std::optional<Error> SqliteBackend::transact(const Work& work)
{
    std::lock_guard lock(m_mutex);
    // A refusal that came from a busy set-up is retried here, once per transaction, with its own
    // busy wait.
    if (!m_database && m_setUpBusy) {
        open();
    }
    // The file may have been replaced since the last transaction; following it first makes the
    // work land in the file the other connections now use.
    followFile();
    if (!m_database) {
        return storeError("the cloud store cannot be used (" + m_refusal.value_or("") + ")");
    }
    // BEGIN IMMEDIATE waits up to the busy time-out for writers in other processes. If it fails,
    // nothing has started and nothing needs rolling back.
    if (!execute(m_database, "BEGIN IMMEDIATE")) {
        return storeError(std::string("the cloud store is busy: ") + sqlite3_errmsg(m_database));
    }
    SqliteTransaction transaction(m_database);
    try {
        work(transaction);
    } catch (...) {
        execute(m_database, "ROLLBACK");
        throw;
    }
    // A failure recorded on the transaction during the work discards all of the work's writes.
    if (transaction.failed()) {
        execute(m_database, "ROLLBACK");
        cloudLog().error("A cloud store statement failed: " + transaction.failure());
        return storeError("a statement failed (" + transaction.failure() + ")");
    }
    if (!execute(m_database, "COMMIT")) {
        const std::string message = sqlite3_errmsg(m_database);
        // A failed COMMIT can leave the transaction open; the rollback ends it before the error is
        // returned.
        execute(m_database, "ROLLBACK");
        return storeError("the commit failed (" + message + ")");
    }
    // The log seen at this commit belongs to the open file. followFile later removes it only if
    // the same log is still there after the store moved.
    m_log = identityOf(journalFile(m_file, "-wal"));
    return std::nullopt;
}

} // namespace platform::ck
