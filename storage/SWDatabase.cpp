/*
 * Manages one SQLite file per store. The constructors only record a file name, folder handler,
 * path, queue and modes; connect() opens the file, copying the bundle's template first when it is
 * missing, then runs checkTables() and the integrity check, now or deferred. A file that fails
 * those checks is closed, moved aside under a damaged name with its journal, and replaced by the
 * template, unless another connection's lock caused the failure. Transactions begin by running any
 * deferred check and, when the store asked for it, reopening after a failed write; every failed
 * BEGIN, COMMIT or rollback sets m_writeFailed for that reopen. Statements prepared or run are
 * checked against the queue the connection is bound to, and the static column readers copy text
 * and blobs out of the current row.
 */
#include "storage/SWDatabase.h"

#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/PrivateFiles.h"
#include "storage/StorageLog.h"

#include <system_error>

namespace qm {
namespace {

constexpr std::string_view kDefaultFileName = "database";
constexpr std::string_view kDefaultQueueLabel = "com.kestrelmoor.osx.Quillmere.DatabaseQueue";

// Documents/.Data, named without making it.
std::shared_ptr<SWFileHandler> namedDataFolder()
{
    auto handler = std::make_shared<SWFileHandler>();
    handler->setPath(SWFileHandler::documentsDirectory() / ".Data");
    return handler;
}

// A file that failed its checks is kept under this suffix, with its journal.
constexpr std::string_view kDamagedSuffix = ".damaged";
constexpr std::string_view kJournalSuffix = "-journal";

// Table and index names go into SQL as quoted identifiers, never as SQL.
std::string quotedIdentifier(std::string_view name)
{
    // Wraps the name in double quotes and doubles each embedded quote: a"b becomes "a""b", so the
    // name cannot end the identifier early.
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// A text column up to its first zero byte, as a C string is read; nothing
// for NULL. It lasts until the row changes.
std::optional<std::string_view> columnCharacters(sqlite3_stmt* statement, int column)
{
    const auto* text = sqlite3_column_text(statement, column);
    if (!text) {
        return std::nullopt;
    }
    // The char-pointer constructor measures up to the first zero byte, so text holding an embedded
    // zero is cut there.
    return std::string_view(reinterpret_cast<const char*>(text));
}

} // namespace

// m_path is the relative "database" here, which open() refuses with SQLITE_CANTOPEN, so only a
// store built with the other constructor can connect.
SWDatabase::SWDatabase()
    : m_queue(std::make_unique<platform::StoreQueue>(std::string(kDefaultQueueLabel)))
    , m_fileHandler(namedDataFolder())
    , m_fileName(kDefaultFileName)
    , m_path(kDefaultFileName)
{
}

SWDatabase::SWDatabase(std::string fileName, std::shared_ptr<SWFileHandler> fileHandler,
                       std::string queueLabel, ConnectionUse use, IntegrityCheck check)
    : SWDatabase()
{
    m_use = use;
    m_check = check;
    setFileName(std::move(fileName));
    setFileHandler(std::move(fileHandler));
    setQueue(std::make_unique<platform::StoreQueue>(std::move(queueLabel)));
    // Built after the new handler is set, from its folder; a handler whose folder is relative
    // gives a relative path that open() refuses.
    setPath(m_fileHandler->path() / m_fileName);
}

void SWDatabase::setQueue(std::unique_ptr<platform::StoreQueue> queue)
{
    m_queue = std::move(queue);
}

void SWDatabase::setFileName(std::string fileName)
{
    m_fileName = std::move(fileName);
}

void SWDatabase::setFileHandler(std::shared_ptr<SWFileHandler> fileHandler)
{
    m_fileHandler = std::move(fileHandler);
}

void SWDatabase::setPath(std::filesystem::path path)
{
    m_path = std::move(path);
}

SWDatabase::~SWDatabase()
{
    closeDatabase();
}

void SWDatabase::connect()
{
    // Cleared first so a reconnect never carries a check left pending by an earlier connect().
    m_integrityCheckPending = false;
    const int opened = openMakingMissingFile();
    if (opened != SQLITE_OK) {
        databaseLog().error("Database: " + m_fileName + " failed to connect " +
                            std::to_string(opened));
        return;
    }
    // Tables are checked before integrity; the base's checkTables() always passes, and a store
    // overrides it.
    if (!checkTables()) {
        replaceFailedFile();
        return;
    }
    // Deferred: the large cache is set only once checkIntegrityInTurn() finds the file sound.
    if (m_check == IntegrityCheck::beforeFirstWrite) {
        m_integrityCheckPending = true;
        return;
    }
    // integrityCheck() runs through m_queue->sync, which is why connect() must be called from
    // outside the queue.
    if (!integrityCheck()) {
        replaceFailedFile();
        return;
    }
    useLargeCache();
}

void SWDatabase::replaceFailedFile()
{
    // Another process's lock says nothing about the file: keep it.
    if (failedOnAnotherConnectionsLock()) {
        databaseLog().debug("Database " + m_fileName + " is busy");
        // The busy file stays open as it is and gets the large cache as a checked file would.
        useLargeCache();
        return;
    }
    databaseLog().debug("Database: " + m_fileName + " failed data or integriy check");
    // Closed before moving so the connection no longer holds the file being renamed;
    // copyFileUnlessPresent in addDatabase() then finds the name free.
    closeDatabase();
    keepDamagedFile();
    addDatabase();
    // Set even when addDatabase() copied nothing; open() then makes an empty file because it
    // passes SQLITE_OPEN_CREATE.
    m_restored = true;
    const int reopened = open();
    if (reopened != SQLITE_OK) {
        databaseLog().error("Database: " + m_fileName + " failed to reconnect " +
                            std::to_string(reopened));
    } else {
        databaseLog().debug("Database: " + m_fileName + " reconnected successfully");
        useLargeCache();
    }
}

int SWDatabase::openMakingMissingFile()
{
    // Checked by name in the handler's folder, the same name addDatabase() copies the template to.
    if (!m_fileHandler->fileExists(m_fileName)) {
        addDatabase();
        m_restored = true;
    }
    return open();
}

void SWDatabase::reopenAfterFailedWrite()
{
    // exchange clears the flag whether or not the reopen succeeds, so each failed write leads to
    // at most one reopen attempt per begin.
    if (!m_reopensAfterFailedWrites || !m_writeFailed.exchange(false)) {
        return;
    }
    databaseLog().debug("Database: " + m_fileName + " opens again after a failed write");
    // One that fails leaves the store closed: the transaction then fails,
    // and the next one tries again.
    if (const int opened = openMakingMissingFile(); opened != SQLITE_OK) {
        databaseLog().error("Database: " + m_fileName + " failed to reconnect " +
                            std::to_string(opened));
        return;
    }
    useLargeCache();
}

int SWDatabase::open()
{
    // Closing first means a reopen never leaves the old handle behind.
    closeDatabase();
    // A relative path (a handler without a folder) would land in the working directory.
    if (!m_path.is_absolute()) {
        return SQLITE_CANTOPEN;
    }
    sqlite3* connection = nullptr;
    const int threading =
        m_use == ConnectionUse::onItsQueue ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
    const int code =
        sqlite3_open_v2(m_path.c_str(), &connection,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | threading, nullptr);
    if (code != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; closing it here frees that
        // handle.
        sqlite3_close(connection);
        return code;
    }
    // A file SQLite made (there was no template) is private as the templates' copies are.
    if (const auto refusal = platform::preparePrivateFile(m_path)) {
        databaseLog().error("Database " + m_fileName + " is not private: " + refusal->reason);
    }
    sqlite3_busy_timeout(connection, kBusyTimeoutMilliseconds);
    m_connection = connection;
    return SQLITE_OK;
}

void SWDatabase::useLargeCache()
{
    if (!m_connection) {
        return;
    }
    // A write of tens of thousands of rules (and their full-text rows) fits
    // the page cache instead of spilling to the journal half-way.
    const std::string cacheSize = "PRAGMA cache_size=-" + std::to_string(kCacheKibibytes);
    // A negative cache_size is in kibibytes: -32768 asks for 32 MiB. The result is ignored; on
    // failure the default cache stays.
    sqlite3_exec(m_connection, cacheSize.c_str(), nullptr, nullptr, nullptr);
}

bool SWDatabase::failedOnAnotherConnectionsLock() const
{
    // Masking the extended code keeps the primary one: SQLITE_BUSY_SNAPSHOT (517) & 0xff is 5,
    // SQLITE_BUSY.
    const int code = sqlite3_errcode(m_connection) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

void SWDatabase::keepDamagedFile()
{
    // With the default name, database becomes database.damaged and database-journal becomes
    // database.damaged-journal.
    const std::string damaged = m_fileName + std::string(kDamagedSuffix);
    m_replacedDamagedFile = m_fileHandler->getFilePath(damaged);
    for (const std::string_view suffix : {std::string_view(), kJournalSuffix}) {
        const std::string from = m_fileName + std::string(suffix);
        const std::string to = damaged + std::string(suffix);
        if (m_fileHandler->fileExists(from)) {
            if (!SWFileHandler::moveFileFromURL(m_fileHandler->getFilePath(from),
                                                m_fileHandler->getFilePath(to))) {
                databaseLog().error("Database " + m_fileName + " damaged file not kept");
                if (suffix.empty()) {
                    m_replacedDamagedFile = std::filesystem::path();
                }
                // The template goes only where nothing is: the damaged file
                // must make way; one that stays (logged) is opened as it is.
                static_cast<void>(m_fileHandler->removeFile(from));
            }
        } else {
            // A journal left from an older damaged file would not match this
            // one; one that stays (logged) is replaced with the next damaged file.
            static_cast<void>(m_fileHandler->removeFile(to));
        }
    }
}

std::optional<std::filesystem::path> SWDatabase::takeReplacedDamagedFile()
{
    // Taken under the queue so it does not race a deferred check writing the field; a second call
    // gets nothing.
    return m_queue->sync([this] { return std::exchange(m_replacedDamagedFile, std::nullopt); });
}

void SWDatabase::releaseCacheMemory()
{
    // Runs on the queue so no work on the connection is under way while its pages are released.
    queue().sync([this] {
        if (m_connection) {
            sqlite3_db_release_memory(m_connection);
        }
    });
}

void SWDatabase::closeDatabase()
{
    if (!m_connection) {
        return;
    }
    // sqlite3_close returns SQLITE_BUSY while prepared statements are still unfinalized.
    const int code = sqlite3_close(m_connection);
    if (code != SQLITE_OK) {
        databaseLog().error("Database: " + m_fileName + " failed to close " + std::to_string(code));
        // Statements are still open: SQLite closes it when the last one is finalized.
        sqlite3_close_v2(m_connection);
    }
    // Cleared in both cases; after sqlite3_close_v2, SQLite itself finishes closing the handle.
    m_connection = nullptr;
}

void SWDatabase::logDatabaseError() const
{
    // With no connection there is no message to read, so "unknown" is logged.
    const char* text = m_connection ? sqlite3_errmsg(m_connection) : nullptr;
    if (text && *text) {
        databaseLog().error("Database " + m_fileName + " error: " + text);
    } else {
        databaseLog().error("Database " + m_fileName + " error: unknown");
    }
}

void SWDatabase::requireItsQueue(std::string_view sql) const
{
    // A no-op for anyThread stores and while closed, so a closed queue-bound store never faults
    // here.
    if (m_use == ConnectionUse::onItsQueue && m_connection && !m_queue->heldByCurrentThread()) {
        platform::detail::dispatchFault("the store " + m_fileName + " ran \"" + std::string(sql) +
                                        "\" off its queue " + m_queue->label());
    }
}

SQLiteStatement SWDatabase::prepare(std::string_view sql)
{
    requireItsQueue(sql);
    sqlite3_stmt* statement = nullptr;
    // The length is passed, so sql need not end in a zero byte; with no connection the statement
    // stays null, which sqlite3_finalize ignores.
    if (!m_connection || sqlite3_prepare_v2(m_connection, sql.data(), static_cast<int>(sql.size()),
                                            &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        logDatabaseError();
        return {};
    }
    // The prepared handle passes to SQLiteStatement.
    return SQLiteStatement(statement);
}

int SWDatabase::execute(const char* sql)
{
    // Checked before requireItsQueue, so a closed store returns SQLITE_MISUSE rather than
    // faulting.
    if (!m_connection) {
        return SQLITE_MISUSE;
    }
    requireItsQueue(sql);
    return sqlite3_exec(m_connection, sql, nullptr, nullptr, nullptr);
}

std::string SWDatabase::columnText(sqlite3_stmt* statement, int column)
{
    return columnOptionalText(statement, column).value_or(std::string());
}

OptString SWDatabase::columnOptionalText(sqlite3_stmt* statement, int column)
{
    const auto text = columnCharacters(statement, column);
    return text ? OptString(std::string(*text)) : std::nullopt;
}

bool SWDatabase::columnTextIs(sqlite3_stmt* statement, int column, std::string_view text)
{
    // NULL compares as an empty view, so asking for "" matches both NULL and empty text.
    return columnCharacters(statement, column).value_or(std::string_view()) == text;
}

std::optional<Bytes> SWDatabase::columnBlob(sqlite3_stmt* statement, int column)
{
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
    if (!bytes) {
        return std::nullopt;
    }
    // The size is read after the pointer, the order SQLite requires for a blob to keep its form.
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    return Bytes(bytes, bytes + size);
}

StoreResult SWDatabase::lastError() const
{
    if (!m_connection) {
        // No connection reads as closed, paired with SQLITE_OK since there is no SQLite failure to
        // report.
        return {StoreError::closed, SQLITE_OK};
    }
    return StoreResult::fromSQLiteCode(sqlite3_extended_errcode(m_connection));
}

StoreResult SWDatabase::runTransactionStatement(const char* sql)
{
    if (execute(sql) == SQLITE_OK) {
        return {};
    }
    // Any failed BEGIN or COMMIT marks the connection so the next begin can reopen it.
    m_writeFailed = true;
    logDatabaseError();
    return lastError();
}

StoreResult SWDatabase::beginTransaction()
{
    // The deferred check runs before anything begins; if it replaced the file, its failure is
    // returned instead.
    if (auto checked = checkIntegrityInTurn(); !checked) {
        return checked;
    }
    reopenAfterFailedWrite();
    return runTransactionStatement("BEGIN TRANSACTION");
}

StoreResult SWDatabase::beginImmediateTransaction()
{
    if (auto checked = checkIntegrityInTurn(); !checked) {
        return checked;
    }
    reopenAfterFailedWrite();
    return runTransactionStatement("BEGIN IMMEDIATE TRANSACTION");
}

StoreResult SWDatabase::commitTransaction()
{
    auto committed = runTransactionStatement("COMMIT TRANSACTION");
    if (!committed) {
        // The rollback releases the locks a failed COMMIT may still hold.
        rollbackTransaction();
    }
    return committed;
}

void SWDatabase::rollbackTransaction()
{
    // Its writes or its commit failed.
    m_writeFailed = true;
    // sqlite3_get_autocommit is nonzero when no transaction is open, for example after SQLite
    // rolled one back itself; no ROLLBACK is sent then.
    if (m_connection && !sqlite3_get_autocommit(m_connection) &&
        execute("ROLLBACK TRANSACTION") != SQLITE_OK) {
        logDatabaseError();
    }
}

bool SWDatabase::integrityCheck()
{
    // Success is the statement's SQLITE_OK; its result rows are not read.
    return m_queue->sync([this] { return integrityCheckInTurn(); }) == SQLITE_OK;
}

int SWDatabase::integrityCheckInTurn()
{
    const int checked = execute("PRAGMA INTEGRITY_CHECK");
    if (checked != SQLITE_OK) {
        databaseLog().error("Integrity check for " + m_fileName + " failed");
        logDatabaseError();
    }
    return checked;
}

StoreResult SWDatabase::checkIntegrity()
{
    return m_queue->sync([this] { return checkIntegrityInTurn(); });
}

StoreResult SWDatabase::checkIntegrityInTurn()
{
    // exchange lets only the first caller run the check; any later call returns success at once.
    if (!m_integrityCheckPending.exchange(false)) {
        return {};
    }
    const int checked = integrityCheckInTurn();
    if (checked == SQLITE_OK) {
        useLargeCache();
        return {};
    }
    // The store is left on the replacement file, but the check's failure is still returned.
    replaceFailedFile();
    return StoreResult::fromSQLiteCode(checked);
}

bool SWDatabase::vacuumDatabase()
{
    // While closed, execute() returns SQLITE_MISUSE, so the vacuum is logged as failed and false
    // returned.
    if (m_connection && !sqlite3_get_autocommit(m_connection)) {
        databaseLog().debug("Database " + m_fileName + " is busy");
        return false;
    }
    if (execute("VACUUM") == SQLITE_OK) {
        return true;
    }
    databaseLog().error("Vacuum for " + m_fileName + " failed");
    logDatabaseError();
    return false;
}

StoreResult SWDatabase::reindexDatabase(std::string_view name)
{
    // For a table named rules this runs REINDEX "rules".
    const std::string sql = "REINDEX " + quotedIdentifier(name);
    SQLiteStatement statement = prepare(sql);
    if (!statement) {
        return lastError();
    }
    // REINDEX yields no rows, so success is SQLITE_DONE after one step.
    if (statement.step() != SQLITE_DONE) {
        logDatabaseError();
        return lastError();
    }
    return {};
}

bool SWDatabase::tableExists(std::string_view table)
{
    // Existence is judged only by whether this SELECT prepares; preparing fails for an unknown
    // table, and no row is read.
    const std::string sql = "SELECT * FROM " + quotedIdentifier(table) + " LIMIT 1";
    return m_queue->sync([&] {
        sqlite3_stmt* prepared = nullptr;
        const bool isPrepared = m_connection && sqlite3_prepare_v2(m_connection, sql.c_str(), -1,
                                                                   &prepared, nullptr) == SQLITE_OK;
        sqlite3_finalize(prepared);
        return isPrepared;
    });
}

std::shared_ptr<SWFileHandler> SWDatabase::dataFolder()
{
    return std::make_shared<SWFileHandler>(".Data", Location::documents);
}

std::optional<std::filesystem::path> SWDatabase::bundleResourceFolder()
{
    auto folder = platform::Bundle::resourceDirectory();
    std::error_code error;
    // The error_code overload makes a missing or unreadable folder read as false instead of
    // throwing.
    if (!std::filesystem::is_directory(folder, error)) {
        return std::nullopt;
    }
    return folder;
}

void SWDatabase::addDatabase()
{
    const auto resources = bundleResourceFolder();
    if (!resources) {
        return;
    }
    databaseLog().debug("Adding " + m_fileName + " database ...");
    // A failed copy is logged by the handler; connect() then finds no tables.
    static_cast<void>(m_fileHandler->copyFileUnlessPresent(m_fileName, *resources / m_fileName));
}

bool SWDatabase::checkTables()
{
    // The base has no tables of its own, so it passes; a store's override decides whether
    // connect() replaces the file.
    return true;
}

} // namespace qm
