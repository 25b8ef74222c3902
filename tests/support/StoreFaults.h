#pragma once

#include <filesystem>
#include <string>

struct sqlite3;

namespace qmtest {

// A fault-injecting seam under the SQLite stores: a VFS that wraps the
// default one and passes every call through, except the one file operation
// that an armed ScopedStoreFault picks, which fails with its chosen code.
//
// Makes the seam the default VFS of the process (once): connections opened
// from then on pass through it. Call it before the stores of a test open.
void installStoreFaultSeam();

// The file operations a fault can hit. Every transaction of a connection
// reads the file at least once (its change counter), even when its pages
// are in the connection's cache.
enum class FileOperation { read, write, sync };

// While it lives, the Nth `operation` (counted from 1 from the object's
// making) on the file whose name is `fileName` (such as "data" or
// "data-journal", in any folder) fails with `sqliteCode` (SQLITE_FULL,
// SQLITE_IOERR_READ, SQLITE_IOERR_WRITE, SQLITE_IOERR_FSYNC, ...); the ones
// before and after it go through. The seam must be installed and the file
// opened through it. One at a time.
class ScopedStoreFault {
public:
    ScopedStoreFault(std::string fileName, FileOperation operation, int nth, int sqliteCode);
    ~ScopedStoreFault();
    ScopedStoreFault(const ScopedStoreFault&) = delete;
    ScopedStoreFault& operator=(const ScopedStoreFault&) = delete;

    // Whether the fault has struck.
    bool struck() const;
};

// While it lives, the store files named `fileName` (such as "sync") are opened
// read-only, as a file the process may not write is: a connection opened
// meanwhile refuses every write for its life, also once the object is gone.
// The seam must be installed. One at a time.
class ScopedReadOnlyOpen {
public:
    explicit ScopedReadOnlyOpen(std::string fileName);
    ~ScopedReadOnlyOpen();
    ScopedReadOnlyOpen(const ScopedReadOnlyOpen&) = delete;
    ScopedReadOnlyOpen& operator=(const ScopedReadOnlyOpen&) = delete;
};

// How another connection holds a store: a write lock lets reads go on and
// fails a write as busy once the store's busy time-out has passed; an
// exclusive one fails reads too. While a hold lives, the busy time-out of a
// connection opened through the seam passes without waiting on that store.
enum class StoreLock { write, exclusive };

// Another connection's hold on a store while it lives.
class ScopedStoreLock {
public:
    explicit ScopedStoreLock(const std::filesystem::path& store, StoreLock kind = StoreLock::write);
    ~ScopedStoreLock();
    ScopedStoreLock(const ScopedStoreLock&) = delete;
    ScopedStoreLock& operator=(const ScopedStoreLock&) = delete;

    bool held() const { return m_held; }

private:
    sqlite3* m_connection = nullptr;
    bool m_held = false;
    // The store's file name, among the held ones while held.
    std::string m_fileName;
};

} // namespace qmtest
