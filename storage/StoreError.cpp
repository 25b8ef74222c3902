/*
 * Gives StoreError its own std::error_category, so a StoreError converts into a std::error_code,
 * and maps SQLite result codes onto those kinds. StoreResult pairs such an error code with the
 * SQLite code behind it. It is built from a raw SQLite code by fromSQLiteCode, or directly from a
 * kind. Its message joins the category's text with that code, and stored treats an unjournalled
 * change as held by the store.
 */
#include "storage/StoreError.h"

#include <sqlite3.h>

namespace qm {
namespace {

class StoreErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "store"; }

    // A value outside the enumeration falls through the switch to the fallback text.
    std::string message(int value) const override
    {
        switch (static_cast<StoreError>(value)) {
        case StoreError::busy:
            return "store busy";
        case StoreError::full:
            return "disk or database full";
        case StoreError::damaged:
            return "database file damaged";
        case StoreError::constraint:
            return "row refused by a constraint";
        case StoreError::io:
            return "disk input or output failed";
        case StoreError::readOnly:
            return "store read-only";
        case StoreError::closed:
            return "store not open";
        case StoreError::refused:
            return "value out of range";
        case StoreError::failed:
            return "statement failed";
        case StoreError::unjournalled:
            return "stored, but not journalled for sync";
        }
        return "unknown store error";
    }
};

} // namespace

const std::error_category& storeErrorCategory()
{
    static const StoreErrorCategory category;
    return category;
}

std::error_code make_error_code(StoreError error)
{
    return {static_cast<int>(error), storeErrorCategory()};
}

StoreError storeErrorOfSQLiteCode(int sqliteCode)
{
    // Masking keeps the primary code of an extended one: SQLITE_IOERR_WRITE is 778, and 778 & 0xff
    // is 10, SQLITE_IOERR, so it maps to io.
    switch (sqliteCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreError::busy;
    case SQLITE_FULL:
        return StoreError::full;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return StoreError::damaged;
    case SQLITE_CONSTRAINT:
        return StoreError::constraint;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return StoreError::io;
    case SQLITE_READONLY:
        return StoreError::readOnly;
    default:
        return StoreError::failed;
    }
}

StoreResult::StoreResult(StoreError error, int sqliteCode)
    : m_error(make_error_code(error))
    , m_sqliteCode(sqliteCode)
{
}

bool StoreResult::stored() const
{
    return ok() || m_error == make_error_code(StoreError::unjournalled);
}

StoreResult StoreResult::fromSQLiteCode(int sqliteCode)
{
    // Only these two codes succeed; every other code becomes an error of its mapped kind.
    if (sqliteCode == SQLITE_OK || sqliteCode == SQLITE_DONE) {
        return {};
    }
    return {storeErrorOfSQLiteCode(sqliteCode), sqliteCode};
}

StoreResult StoreResult::readFailed()
{
    // SQLITE_ERROR is a code that storeErrorOfSQLiteCode also maps to failed, so the kind and the
    // code agree.
    return {StoreError::failed, SQLITE_ERROR};
}

std::string StoreResult::message() const
{
    if (ok()) {
        return "stored";
    }
    return m_error.message() + " (SQLite " + std::to_string(m_sqliteCode) + ")";
}

} // namespace qm
