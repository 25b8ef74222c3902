/*
 * Thin wrappers over the sqlite3 bind, step and reset calls for the held statement, with text and
 * blob bytes copied by SQLite.
 */
#include "storage/SQLiteStatement.h"

namespace qm {

void SQLiteStatement::bindText(int index, std::string_view text)
{
    // A null pointer would bind NULL; the empty string must stay text.
    const char* characters = text.data() ? text.data() : "";
    sqlite3_bind_text(get(), index, characters, static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void SQLiteStatement::bindOptionalText(int index, const OptString& text)
{
    if (text) {
        bindText(index, *text);
    } else {
        sqlite3_bind_null(get(), index);
    }
}

void SQLiteStatement::bindInt(int index, std::int32_t value)
{
    sqlite3_bind_int(get(), index, value);
}

void SQLiteStatement::bindInt64(int index, std::int64_t value)
{
    sqlite3_bind_int64(get(), index, value);
}

void SQLiteStatement::bindDouble(int index, double value)
{
    sqlite3_bind_double(get(), index, value);
}

void SQLiteStatement::bindBlob(int index, std::span<const std::uint8_t> bytes)
{
    // Empty data is bound as NULL, not as a zero-length blob, so a column read back from it is
    // NULL.
    if (bytes.empty()) {
        sqlite3_bind_null(get(), index);
        return;
    }
    sqlite3_bind_blob(get(), index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

int SQLiteStatement::step()
{
    // Row by row: each SQLITE_ROW leaves the statement on a row whose columns can be read, until
    // SQLITE_DONE or an error.
    return sqlite3_step(get());
}

void SQLiteStatement::reset()
{
    sqlite3_reset(get());
}

} // namespace qm
