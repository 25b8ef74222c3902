#pragma once

#include <string>
#include <system_error>
#include <type_traits>

namespace qm {

// Why a store could not do what it was asked, one value per kind of fault.
enum class StoreError {
    // Another connection held the lock past the busy time-out.
    busy = 1,
    // The disk, or the database's own limit, is full.
    full,
    // The file is no database, or its pages are damaged.
    damaged,
    // A row the table's constraints refuse.
    constraint,
    // The file could not be read, written or synced.
    io,
    // The file or the connection is read-only.
    readOnly,
    // The store has no open connection.
    closed,
    // A value that cannot be bound (an integer beyond 32 bits); nothing ran.
    refused,
    // Any other SQLite failure (a statement that does not fit the tables).
    failed,
    // The change is stored, but its sync journal could not be written (the
    // SQLite code is the journal's); its marks have the next start journal it.
    unjournalled,
};

// The category of StoreError in std::error_code: name "store", one message per value.
const std::error_category& storeErrorCategory();
std::error_code make_error_code(StoreError error);
// The kind of an SQLite result code (primary or extended) that is not a success.
StoreError storeErrorOfSQLiteCode(int sqliteCode);

// What a store write did: success, or the error with SQLite's extended
// result code that caused it. The caller must look at it.
class [[nodiscard]] StoreResult {
public:
    // Success.
    StoreResult() = default;
    StoreResult(StoreError error, int sqliteCode);
    // The result of an SQLite result code: SQLITE_OK and SQLITE_DONE succeed.
    static StoreResult fromSQLiteCode(int sqliteCode);
    // A read that a write depends on failed; the store logged its SQLite error.
    static StoreResult readFailed();

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    // Whether the store holds the change: success, or StoreError::unjournalled.
    bool stored() const;
    // Empty on success.
    std::error_code error() const { return m_error; }
    // SQLite's extended result code; SQLITE_OK (0) on success or when SQLite
    // had none (a closed store).
    int sqliteCode() const { return m_sqliteCode; }
    // "disk or database full (SQLite 13)"; "stored" on success.
    std::string message() const;

private:
    std::error_code m_error;
    int m_sqliteCode = 0;
};

} // namespace qm

template <> struct std::is_error_code_enum<qm::StoreError> : std::true_type {
};
