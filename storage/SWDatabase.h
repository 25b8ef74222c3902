#pragma once

#include "model/BlockerTypes.h"
#include "platform/StoreQueue.h"
#include "storage/SQLiteStatement.h"
#include "storage/SWFileHandler.h"
#include "storage/StoreError.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <utility>

namespace qm {

// The base of every SQLite store: one database file, one connection and one
// store queue, all given to the constructor. A store's constructor then calls
// connect(), which puts the bundle's template in place when the file is
// missing and rebuilds it once when it fails checkTables() or the integrity
// check. Failures are logged to the "database" category with fixed texts;
// every write returns a StoreResult that says what happened.
//
// Every connection waits up to kBusyTimeoutMilliseconds for a lock held by
// another connection (the group stores are opened by two processes).
class SWDatabase {
public:
    static constexpr int kBusyTimeoutMilliseconds = 2000;

    // Where the connection is used. onItsQueue: only by work on queue(), so
    // SQLite's own lock around every call is left out, and a statement
    // prepared or run from anywhere else is a fault that ends the program.
    enum class ConnectionUse { anyThread, onItsQueue };

    // When connect() runs the integrity check, after the tables passed.
    // beforeFirstWrite: the check is left pending until checkIntegrity() or
    // the store's first transaction, so that a large store opens without
    // reading all of its pages; what is read before then comes from the
    // unchecked file. Only for a store kept to its queue.
    enum class IntegrityCheck { atConnect, beforeFirstWrite };

    // The most page cache one connection keeps once its file is checked.
    // The integrity check reads every page once through SQLite's default
    // cache: growing the large one for it would cost more than the check.
    static constexpr int kCacheKibibytes = 32 * 1024;

    // The base's defaults: the file "database" of Documents/.Data (named, not
    // made), the path the relative "database" (which connect() never opens)
    // and a queue labelled "com.kestrelmoor.osx.Quillmere.DatabaseQueue".
    SWDatabase();
    // A store: the defaults replaced, through the setters, by the file
    // `fileName` in the handler's folder on a store queue of its own; opens
    // nothing and makes no folder.
    SWDatabase(std::string fileName, std::shared_ptr<SWFileHandler> fileHandler,
               std::string queueLabel, ConnectionUse use = ConnectionUse::anyThread,
               IntegrityCheck check = IntegrityCheck::atConnect);
    // Closes the connection.
    virtual ~SWDatabase();
    SWDatabase(const SWDatabase&) = delete;
    SWDatabase& operator=(const SWDatabase&) = delete;

    // The open connection; null before connect() and after closeDatabase().
    sqlite3* connection() const { return m_connection; }
    platform::StoreQueue& queue() const { return *m_queue; }
    const std::shared_ptr<SWFileHandler>& fileHandler() const { return m_fileHandler; }
    const std::string& fileName() const { return m_fileName; }
    // The handler's folder with fileName() appended.
    const std::filesystem::path& path() const { return m_path; }
    // Only before the store is shared (nothing guards them), and before
    // connect(): a queue or name changed later does not move an open
    // connection. The name is the file's in the handler's folder, its
    // template's and its backup's; path() is set apart.
    void setQueue(std::unique_ptr<platform::StoreQueue> queue);
    void setFileName(std::string fileName);

    // Opens path(). Call it from outside the store's queue (it runs
    // tableExists on the queue); an open connection is closed first.
    void connect();
    // Whether connect() put the template in place during this object's life
    // (a missing file, or one rebuilt after failing its checks): whatever the
    // store held is gone, and data kept elsewhere may have to be written
    // again. Only setRestored(false) clears it.
    bool restored() const { return m_restored; }
    void setRestored(bool restored) { m_restored = restored; }
    // Set when connect() or a check left for later replaced a file that
    // failed its checks during this object's life: where the damaged file is
    // kept ("<fileName>.damaged" beside the store), or an empty path when it
    // could not be kept (logged). Gives it once, to whoever tells the person;
    // call it from outside the queue, where connect() cannot run at the same
    // time.
    std::optional<std::filesystem::path> takeReplacedDamagedFile();
    // Closes the connection and clears it; statements then fail and are logged.
    void closeDatabase();
    // Hands the connection's cached pages back to the heap, after a write
    // large enough to have filled the cache: they are read from the file
    // again when needed. Runs synchronously on queue().
    void releaseCacheMemory();
    void logDatabaseError() const;

    // A statement of the store; an empty one, logged, when it cannot be prepared.
    SQLiteStatement prepare(std::string_view sql);

    // Column readers for the current row (0-based column).
    static std::string columnText(sqlite3_stmt* statement, int column);       // NULL: ""
    static OptString columnOptionalText(sqlite3_stmt* statement, int column); // NULL: nothing
    // Whether columnText would give `text`, without a copy.
    static bool columnTextIs(sqlite3_stmt* statement, int column, std::string_view text);
    static std::optional<Bytes> columnBlob(sqlite3_stmt* statement,
                                           int column); // NULL or empty: nothing

    // The connection's last failure (SQLite's extended result code); closed
    // when there is no connection.
    StoreResult lastError() const;

    // A failure is logged. An integrity check left pending runs first; when
    // the file fails it and is replaced, nothing begins and its failure is
    // returned, so that no write lands in the new file unasked.
    StoreResult beginTransaction();
    // BEGIN IMMEDIATE: the write lock is taken at once (within the busy
    // time-out), so what the transaction reads nobody else changes before it
    // ends. A failure is logged; a pending check runs first, as above.
    StoreResult beginImmediateTransaction();
    // A COMMIT that fails is logged and rolled back, so the connection gives
    // up its locks and the store keeps its old rows.
    StoreResult commitTransaction();
    // Undoes the open transaction, if any. A rollback that fails is logged;
    // its callers return the failure that led to it.
    void rollbackTransaction();
    StoreResult beginTransactionDatabase() { return beginTransaction(); }
    StoreResult commitTransactionDatabase() { return commitTransaction(); }

    // Runs on queue().
    bool integrityCheck();
    // Runs the integrity check that connect() left pending, once, on queue();
    // a file that fails it is replaced as connect() replaces one (the
    // damaged file kept, restored() set). The check's failure, or success
    // (also when nothing was pending). Call it from outside the queue.
    StoreResult checkIntegrity();
    // False, and nothing run, while a transaction is open.
    bool vacuumDatabase();
    // Rebuilds the named index, or every index of the named table; a
    // failure is logged and returned.
    StoreResult reindexDatabase(std::string_view name);
    // Whether the table can be read; runs synchronously on queue().
    bool tableExists(std::string_view table);

    // Copies the bundle resource named fileName() into the store's folder.
    virtual void addDatabase();
    // Compressed copies of the store file in Documents/Backup; whether a new
    // copy replaced the previous one (a failure keeps it, logged).
    [[nodiscard]] bool backupDatabase();
    // Closes the store. Not from the backup: removes the file and connects
    // again, which puts the template in place. From the backup: puts the
    // unpacked copy in place of the file and leaves the store closed; when
    // there is no usable copy the file is kept. Whether the file was
    // replaced (a failure is logged).
    [[nodiscard]] bool restoreDatabase(bool fromBackup);
    // Whether the backup copies are gone (a failure is logged).
    [[nodiscard]] bool removeBackup();
    // Whether the store's tables are there; the base has none to check.
    virtual bool checkTables();

protected:
    // As setQueue and setFileName: before connect() and before sharing.
    void setFileHandler(std::shared_ptr<SWFileHandler> fileHandler);
    void setPath(std::filesystem::path path);
    // The connection is opened again (from the template when the file is
    // missing) by the first transaction after one that failed: a connection
    // opened while its file could not be written, or on a file since
    // replaced, refuses every write for its life. Before sharing.
    void reopenAfterFailedWrites() { m_reopensAfterFailedWrites = true; }

    // Documents/.Data of the running program, the folder of the main
    // application's own stores.
    static std::shared_ptr<SWFileHandler> dataFolder();
    // The bundle's resource folder; nothing when the bundle has none.
    static std::optional<std::filesystem::path> bundleResourceFolder();

private:
    // Opens path() with SQLite's default page cache.
    int open();
    // open(), the template put in place first when the file is missing.
    int openMakingMissingFile();
    // In the turn of a transaction about to begin: opens the connection again
    // when the store asks for it and a write failed since it was opened.
    void reopenAfterFailedWrite();
    int execute(const char* sql);
    // Gives the open connection, if any, the large page cache.
    void useLargeCache();
    // The integrity check on the caller's turn; a failure is logged.
    int integrityCheckInTurn();
    // The pending check on the caller's turn: its failure, or success.
    StoreResult checkIntegrityInTurn();
    // After a failed check: keeps the damaged file aside and puts the
    // template in its place, unless another connection's lock caused the
    // failure.
    void replaceFailedFile();
    // Faults when the connection is used off its queue while it must not be.
    void requireItsQueue(std::string_view sql) const;
    // Runs a transaction statement; a failure is logged and returned.
    StoreResult runTransactionStatement(const char* sql);
    bool failedOnAnotherConnectionsLock() const;
    void keepDamagedFile();

    sqlite3* m_connection = nullptr;
    std::unique_ptr<platform::StoreQueue> m_queue;
    std::shared_ptr<SWFileHandler> m_fileHandler;
    std::string m_fileName;
    std::filesystem::path m_path;
    ConnectionUse m_use = ConnectionUse::anyThread;
    IntegrityCheck m_check = IntegrityCheck::atConnect;
    std::atomic<bool> m_restored = false;
    std::atomic<bool> m_integrityCheckPending = false;
    bool m_reopensAfterFailedWrites = false;
    // A transaction failed to begin, to write or to commit.
    std::atomic<bool> m_writeFailed = false;
    // Written by connect(), which runs before the store is shared, and by a
    // check left for later, on the queue.
    std::optional<std::filesystem::path> m_replacedDamagedFile;
};

} // namespace qm
