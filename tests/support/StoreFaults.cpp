/*
 * Registers a SQLite VFS that forwards every call to the default one, with three test hooks kept
 * in process-wide state. Each open stores the file's base name in a SeamFile header. Reads, writes
 * and syncs first ask strike() whether the armed Fault picks them. openFlags() forces read-only
 * opens of a named store. A busy lock on a store held by a ScopedStoreLock makes the next sleep
 * return at once. The scoped classes set and clear this state under its mutexes.
 */
#include "support/StoreFaults.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

namespace qmtest {
namespace {

// The seam is registered as the default VFS, so connections never need to name it.
constexpr const char* kSeamName = "qm-store-faults";

// What the armed fault waits for; guarded by its mutex, the counts atomic.
struct Fault {
    std::mutex mutex;
    bool armed = false;
    std::string fileName;
    FileOperation operation = FileOperation::write;
    // Which matching call fails, counted from 1; seen counts matching calls since arming, so an
    // nth of 0 or less never strikes.
    int nth = 0;
    int sqliteCode = SQLITE_OK;
    std::atomic<int> seen = 0;
    // struck() reads this without taking the mutex.
    std::atomic<bool> struck = false;
};

Fault& fault()
{
    static Fault instance;
    return instance;
}

// The name of the store files opened read-only; empty for none.
struct ReadOnlyOpen {
    std::mutex mutex;
    std::string fileName;
};

ReadOnlyOpen& readOnlyOpen()
{
    static ReadOnlyOpen instance;
    return instance;
}

// The flags a store file is opened with: read-only while a
// ScopedReadOnlyOpen names it.
int openFlags(std::string_view fileName, int flags)
{
    ReadOnlyOpen& readOnly = readOnlyOpen();
    const std::lock_guard lock(readOnly.mutex);
    // Only main database files are affected; journals, WAL files and unnamed temporary files keep
    // their flags. The empty check also stops an empty stored name, meaning no redirection, from
    // matching unnamed files.
    if ((flags & SQLITE_OPEN_MAIN_DB) == 0 || fileName.empty() || fileName != readOnly.fileName) {
        return flags;
    }
    // For example, READWRITE|CREATE|MAIN_DB becomes READONLY|MAIN_DB.
    return (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
}

// A file opened through the seam: the wrapped file of the default VFS lives
// right behind it.
struct SeamFile {
    // base must come first, because SQLite hands the seam a pointer to this struct as an
    // sqlite3_file.
    sqlite3_file base;
    // Points just past this struct, into the extra bytes that szOsFile asks SQLite to allocate.
    sqlite3_file* wrapped;
    // The file's name without its folder; empty for a temporary file.
    char fileName[256];
};

// The file names of the stores ScopedStoreLocks hold.
struct HeldStores {
    std::mutex mutex;
    // A multiset, so two locks on stores with the same name count separately, and ending one
    // leaves the other registered.
    std::multiset<std::string> names;
};

HeldStores& heldStores()
{
    static HeldStores instance;
    return instance;
}

bool isHeld(std::string_view name)
{
    HeldStores& held = heldStores();
    const std::lock_guard lock(held.mutex);
    return held.names.count(std::string(name)) > 0;
}

// This thread's last lock request met a store a ScopedStoreLock holds: the
// busy handler's sleep that follows takes no time. SQLite counts a busy
// time-out by the sleeps it asks for, so the wait still ends as busy after
// the same number of tries. Waits for other stores' locks keep their time.
thread_local bool t_waitingForHeldStore = false;

sqlite3_vfs*& wrappedVfs()
{
    static sqlite3_vfs* vfs = nullptr;
    return vfs;
}

sqlite3_file* wrapped(sqlite3_file* file)
{
    return reinterpret_cast<SeamFile*>(file)->wrapped;
}

// The code the operation fails with, or SQLITE_OK when it goes through.
int strike(sqlite3_file* file, FileOperation operation)
{
    Fault& armed = fault();
    const std::lock_guard lock(armed.mutex);
    const std::string_view name = reinterpret_cast<SeamFile*>(file)->fileName;
    // Only the armed operation on a file with exactly the armed base name counts; other calls
    // leave seen unchanged.
    if (!armed.armed || armed.operation != operation || name != armed.fileName) {
        return SQLITE_OK;
    }
    // With nth 3, the first two matching calls go through, the third returns sqliteCode, and later
    // ones go through again because seen has passed 3.
    if (++armed.seen != armed.nth) {
        return SQLITE_OK;
    }
    armed.struck = true;
    return armed.sqliteCode;
}

// Close, truncate, size, lock and shared-memory calls are forwarded unchanged and are never
// struck.
int seamClose(sqlite3_file* file)
{
    return wrapped(file)->pMethods->xClose(wrapped(file));
}

int seamRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    if (const int code = strike(file, FileOperation::read); code != SQLITE_OK) {
        return code;
    }
    return wrapped(file)->pMethods->xRead(wrapped(file), buffer, amount, offset);
}

int seamWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    if (const int code = strike(file, FileOperation::write); code != SQLITE_OK) {
        return code;
    }
    return wrapped(file)->pMethods->xWrite(wrapped(file), buffer, amount, offset);
}

int seamTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return wrapped(file)->pMethods->xTruncate(wrapped(file), size);
}

int seamSync(sqlite3_file* file, int flags)
{
    if (const int code = strike(file, FileOperation::sync); code != SQLITE_OK) {
        return code;
    }
    return wrapped(file)->pMethods->xSync(wrapped(file), flags);
}

int seamFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return wrapped(file)->pMethods->xFileSize(wrapped(file), size);
}

int seamLock(sqlite3_file* file, int level)
{
    const int code = wrapped(file)->pMethods->xLock(wrapped(file), level);
    // Any result other than busy on a held store clears the flag, so only the sleep that directly
    // follows such a failure is skipped.
    t_waitingForHeldStore =
        code == SQLITE_BUSY && isHeld(reinterpret_cast<SeamFile*>(file)->fileName);
    return code;
}

int seamUnlock(sqlite3_file* file, int level)
{
    return wrapped(file)->pMethods->xUnlock(wrapped(file), level);
}

int seamCheckReservedLock(sqlite3_file* file, int* reserved)
{
    return wrapped(file)->pMethods->xCheckReservedLock(wrapped(file), reserved);
}

int seamFileControl(sqlite3_file* file, int operation, void* argument)
{
    return wrapped(file)->pMethods->xFileControl(wrapped(file), operation, argument);
}

int seamSectorSize(sqlite3_file* file)
{
    return wrapped(file)->pMethods->xSectorSize(wrapped(file));
}

int seamDeviceCharacteristics(sqlite3_file* file)
{
    return wrapped(file)->pMethods->xDeviceCharacteristics(wrapped(file));
}

int seamShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    return wrapped(file)->pMethods->xShmMap(wrapped(file), region, size, extend, memory);
}

int seamShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return wrapped(file)->pMethods->xShmLock(wrapped(file), offset, count, flags);
}

void seamShmBarrier(sqlite3_file* file)
{
    wrapped(file)->pMethods->xShmBarrier(wrapped(file));
}

int seamShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return wrapped(file)->pMethods->xShmUnmap(wrapped(file), deleteFlag);
}

int seamFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page)
{
    return wrapped(file)->pMethods->xFetch(wrapped(file), offset, amount, page);
}

int seamUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    return wrapped(file)->pMethods->xUnfetch(wrapped(file), offset, page);
}

// Version 3 includes every member through xFetch and xUnfetch, so shared memory and memory-mapped
// reads also pass through the seam.
const sqlite3_io_methods kSeamMethods = {
    3,
    seamClose,
    seamRead,
    seamWrite,
    seamTruncate,
    seamSync,
    seamFileSize,
    seamLock,
    seamUnlock,
    seamCheckReservedLock,
    seamFileControl,
    seamSectorSize,
    seamDeviceCharacteristics,
    seamShmMap,
    seamShmLock,
    seamShmBarrier,
    seamShmUnmap,
    seamFetch,
    seamUnfetch,
};

int seamOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    // SQLite allocated szOsFile bytes here: the SeamFile header, followed by the default VFS's own
    // file object.
    auto* seam = reinterpret_cast<SeamFile*>(file);
    seam->wrapped = reinterpret_cast<sqlite3_file*>(seam + 1);
    seam->wrapped->pMethods = nullptr;
    // Only the base name is kept, so a fault on "data" matches that store in any folder; an
    // unnamed temporary file gets an empty name.
    const std::string fileName = name ? std::filesystem::path(name).filename().string() : "";
    fileName.copy(seam->fileName, sizeof(seam->fileName) - 1);
    // A 300-character name is cut to its first 255 characters, and the terminator goes at index
    // 255.
    seam->fileName[std::min(fileName.size(), sizeof(seam->fileName) - 1)] = '\0';
    const int code = wrappedVfs()->xOpen(wrappedVfs(), name, seam->wrapped,
                                         openFlags(fileName, flags), outFlags);
    // SQLite closes a file whose methods are set, even after a failed open.
    seam->base.pMethods = seam->wrapped->pMethods ? &kSeamMethods : nullptr;
    return code;
}

int seamDelete(sqlite3_vfs*, const char* name, int syncDirectory)
{
    return wrappedVfs()->xDelete(wrappedVfs(), name, syncDirectory);
}

int seamAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return wrappedVfs()->xAccess(wrappedVfs(), name, flags, result);
}

int seamFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return wrappedVfs()->xFullPathname(wrappedVfs(), name, size, out);
}

void* seamDlOpen(sqlite3_vfs*, const char* name)
{
    return wrappedVfs()->xDlOpen(wrappedVfs(), name);
}

void seamDlError(sqlite3_vfs*, int size, char* message)
{
    wrappedVfs()->xDlError(wrappedVfs(), size, message);
}

void (*seamDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return wrappedVfs()->xDlSym(wrappedVfs(), handle, symbol);
}

void seamDlClose(sqlite3_vfs*, void* handle)
{
    wrappedVfs()->xDlClose(wrappedVfs(), handle);
}

int seamRandomness(sqlite3_vfs*, int size, char* out)
{
    return wrappedVfs()->xRandomness(wrappedVfs(), size, out);
}

int seamSleep(sqlite3_vfs*, int microseconds)
{
    // exchange also clears the flag, so a later sleep on this thread waits normally unless another
    // busy lock on a held store sets it again; yield lets the holding thread run.
    if (std::exchange(t_waitingForHeldStore, false)) {
        std::this_thread::yield();
        return microseconds;
    }
    return wrappedVfs()->xSleep(wrappedVfs(), microseconds);
}

int seamCurrentTime(sqlite3_vfs*, double* now)
{
    return wrappedVfs()->xCurrentTime(wrappedVfs(), now);
}

int seamGetLastError(sqlite3_vfs*, int size, char* message)
{
    return wrappedVfs()->xGetLastError(wrappedVfs(), size, message);
}

int seamCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return wrappedVfs()->xCurrentTimeInt64(wrappedVfs(), now);
}

} // namespace

void installStoreFaultSeam()
{
    // The lambda runs once, as the static's initializer; if it throws, the next call runs it
    // again, while a false result is kept and reported on every call.
    static const bool installed = [] {
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        // Version 2 or higher is needed because the seam forwards xCurrentTimeInt64, which version
        // 1 lacks.
        if (!base || base->iVersion < 2) {
            throw std::runtime_error("no default SQLite VFS to wrap");
        }
        wrappedVfs() = base;
        // Static, because SQLite keeps this pointer after registration.
        static sqlite3_vfs seam = {};
        seam.iVersion = 2;
        // Each open gets room for the SeamFile header plus the wrapped VFS's file, which seamOpen
        // finds at seam + 1.
        seam.szOsFile = static_cast<int>(sizeof(SeamFile)) + base->szOsFile;
        seam.mxPathname = base->mxPathname;
        seam.zName = kSeamName;
        seam.xOpen = seamOpen;
        seam.xDelete = seamDelete;
        seam.xAccess = seamAccess;
        seam.xFullPathname = seamFullPathname;
        seam.xDlOpen = seamDlOpen;
        seam.xDlError = seamDlError;
        seam.xDlSym = seamDlSym;
        seam.xDlClose = seamDlClose;
        seam.xRandomness = seamRandomness;
        seam.xSleep = seamSleep;
        seam.xCurrentTime = seamCurrentTime;
        seam.xGetLastError = seamGetLastError;
        seam.xCurrentTimeInt64 = seamCurrentTimeInt64;
        // The argument 1 makes the seam the default VFS for every later open that names no VFS.
        return sqlite3_vfs_register(&seam, 1) == SQLITE_OK;
    }();
    if (!installed) {
        throw std::runtime_error("the store fault seam could not be registered");
    }
}

ScopedStoreFault::ScopedStoreFault(std::string fileName, FileOperation operation, int nth,
                                   int sqliteCode)
{
    Fault& armed = fault();
    const std::lock_guard lock(armed.mutex);
    armed.fileName = std::move(fileName);
    armed.operation = operation;
    armed.nth = nth;
    armed.sqliteCode = sqliteCode;
    // Arming resets seen and struck, so counting starts again from this object and any earlier
    // strike is forgotten.
    armed.seen = 0;
    armed.struck = false;
    armed.armed = true;
}

ScopedStoreFault::~ScopedStoreFault()
{
    Fault& armed = fault();
    const std::lock_guard lock(armed.mutex);
    armed.armed = false;
}

bool ScopedStoreFault::struck() const
{
    return fault().struck;
}

ScopedReadOnlyOpen::ScopedReadOnlyOpen(std::string fileName)
{
    ReadOnlyOpen& readOnly = readOnlyOpen();
    const std::lock_guard lock(readOnly.mutex);
    // Replaces any name set before; the destructor empties it, which ends the redirection for
    // every file.
    readOnly.fileName = std::move(fileName);
}

ScopedReadOnlyOpen::~ScopedReadOnlyOpen()
{
    ReadOnlyOpen& readOnly = readOnlyOpen();
    const std::lock_guard lock(readOnly.mutex);
    readOnly.fileName.clear();
}

ScopedStoreLock::ScopedStoreLock(const std::filesystem::path& store, StoreLock kind)
{
    const char* begin = kind == StoreLock::exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE";
    // The transaction stays open until the destructor's ROLLBACK, which keeps the lock. A failed
    // open or BEGIN leaves m_held false and registers nothing, and the destructor still closes any
    // connection that was made.
    m_held = sqlite3_open(store.c_str(), &m_connection) == SQLITE_OK &&
             sqlite3_exec(m_connection, begin, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (m_held) {
        HeldStores& held = heldStores();
        const std::lock_guard lock(held.mutex);
        // Registered by base name, the same form seamOpen stores, so seamLock can recognize this
        // store.
        m_fileName = store.filename().string();
        held.names.insert(m_fileName);
    }
}

ScopedStoreLock::~ScopedStoreLock()
{
    if (m_held) {
        sqlite3_exec(m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
        HeldStores& held = heldStores();
        const std::lock_guard lock(held.mutex);
        // find and then erase removes a single entry, so another hold on a store with the same
        // name stays registered.
        held.names.erase(held.names.find(m_fileName));
    }
    sqlite3_close(m_connection);
}

} // namespace qmtest
