/*
 * Wraps one SQLite prepared statement: the constructor compiles the SQL, the bind overloads fill
 * its 1-based parameters, step advances it, and the column readers copy values out of the current
 * row. A statement whose SQL did not compile holds no handle, so callers test it before binding.
 * Column reads only mean something after step has returned SQLITE_ROW.
 */
#include "platform/cloudkit/SqliteStatement.h"

namespace platform::ck {

SqliteStatement::SqliteStatement(sqlite3* database, std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    // The length is passed explicitly, so the view need not end in a zero byte.
    if (sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement,
                           nullptr) == SQLITE_OK) {
        m_statement.reset(statement);
    } else {
        // On failure SQLite leaves the handle null, and finalizing a null handle does nothing.
        sqlite3_finalize(statement);
    }
}

void SqliteStatement::bind(int index, std::string_view text)
{
    // The byte count comes from the view, so text containing zero bytes is bound whole.
    sqlite3_bind_text64(m_statement.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

void SqliteStatement::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_statement.get(), index, value);
}

void SqliteStatement::bind(int index, double value)
{
    sqlite3_bind_double(m_statement.get(), index, value);
}

void SqliteStatement::bind(int index, std::span<const std::uint8_t> bytes)
{
    // A zero-length blob, never NULL.
    static constexpr std::uint8_t kNoBytes = 0;
    // SQLite binds NULL for a null data pointer, and an empty span may carry one, so a pointer to
    // a real byte is passed with size 0 instead.
    sqlite3_bind_blob64(m_statement.get(), index, bytes.empty() ? &kNoBytes : bytes.data(),
                        bytes.size(), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, std::optional<std::int64_t> value)
{
    // An empty optional binds NULL, so the column later reads back with isNullColumn true.
    if (value) {
        bind(index, *value);
    } else {
        sqlite3_bind_null(m_statement.get(), index);
    }
}

void SqliteStatement::bind(int index, std::optional<double> value)
{
    if (value) {
        bind(index, *value);
    } else {
        sqlite3_bind_null(m_statement.get(), index);
    }
}

void SqliteStatement::bind(int index, const std::optional<std::string>& text)
{
    if (text) {
        bind(index, std::string_view(*text));
    } else {
        sqlite3_bind_null(m_statement.get(), index);
    }
}

int SqliteStatement::step()
{
    return sqlite3_step(m_statement.get());
}

std::int64_t SqliteStatement::int64Column(int index) const
{
    return sqlite3_column_int64(m_statement.get(), index);
}

double SqliteStatement::doubleColumn(int index) const
{
    return sqlite3_column_double(m_statement.get(), index);
}

std::string SqliteStatement::textColumn(int index) const
{
    // The text is fetched before its byte count, because SQLite's byte count reflects the
    // conversion the text call makes. A NULL column gives a null pointer and so an empty string,
    // just as empty text does; only isNullColumn tells them apart.
    const auto* text = sqlite3_column_text(m_statement.get(), index);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_statement.get(), index));
    return text ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
}

std::vector<std::uint8_t> SqliteStatement::blobColumn(int index) const
{
    const auto* bytes =
        static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement.get(), index));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_statement.get(), index));
    // A NULL column and a zero-length blob both give an empty vector.
    return bytes ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>();
}

bool SqliteStatement::isNullColumn(int index) const
{
    return sqlite3_column_type(m_statement.get(), index) == SQLITE_NULL;
}

} // namespace platform::ck
