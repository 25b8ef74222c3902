/*
 * Holds the parameter binder and the out-of-line statement helpers. Binding refuses integers that
 * do not fit 32 bits. stepElement turns a refusal or an unfinished step into a logged StoreResult,
 * and addColumnUnlessPresent checks a table's columns before altering it.
 */
#include "storage/StoreStatements.h"

#include "storage/StorageLog.h"

#include <limits>

namespace qm {

ParameterBinder& ParameterBinder::text(std::string_view value)
{
    // The post-increment moves each call on to the next parameter, starting at 1.
    m_statement.bindText(m_next++, value);
    return *this;
}

ParameterBinder& ParameterBinder::textOrEmpty(const OptString& value)
{
    return text(value ? std::string_view(*value) : std::string_view());
}

ParameterBinder& ParameterBinder::textOrNull(const OptString& value)
{
    m_statement.bindOptionalText(m_next++, value);
    return *this;
}

ParameterBinder& ParameterBinder::integer(std::int64_t value)
{
    // For example, 3000000000 exceeds 2147483647 and is refused. The cast value is still bound and
    // m_next still advances, so later parameters keep their positions, while the refusal stops the
    // step.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        refuse("integer out of range");
    }
    m_statement.bindInt(m_next++, static_cast<std::int32_t>(value));
    return *this;
}

ParameterBinder& ParameterBinder::integer64(std::int64_t value)
{
    m_statement.bindInt64(m_next++, value);
    return *this;
}

ParameterBinder& ParameterBinder::real(double value)
{
    m_statement.bindDouble(m_next++, value);
    return *this;
}

ParameterBinder& ParameterBinder::blob(std::span<const std::uint8_t> bytes)
{
    m_statement.bindBlob(m_next++, bytes);
    return *this;
}

void ParameterBinder::refuse(std::string reason)
{
    // Only the first reason is kept; later refusals of the same element are dropped.
    if (!m_refusal) {
        m_refusal = std::move(reason);
    }
}

std::int64_t columnInteger(sqlite3_stmt* statement, int column)
{
    // sqlite3_column_int reads a 32-bit value, which is widened to the 64-bit return.
    return sqlite3_column_int(statement, column);
}

double columnReal(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_double(statement, column);
}

bool hasColumn(sqlite3_stmt* statement, int column)
{
    return column < sqlite3_column_count(statement);
}

StoreResult stepElement(SWDatabase& database, SQLiteStatement& statement,
                        const ParameterBinder& binder)
{
    // A refused element carries SQLITE_OK as its SQLite code, since SQLite never ran.
    if (binder.refusal()) {
        logRefusedElement(database, *binder.refusal());
        return {StoreError::refused, SQLITE_OK};
    }
    // Only SQLITE_DONE counts as finished, so a step that yields a row is also logged and reported
    // through the database's last error.
    if (statement.step() != SQLITE_DONE) {
        database.logDatabaseError();
        return database.lastError();
    }
    return {};
}

StoreResult addColumnUnlessPresent(SWDatabase& database, std::string_view table,
                                   std::string_view columnDefinition)
{
    // The column's name is the text before the first space: "note TEXT" gives "note", and a
    // definition without a space is taken whole.
    const auto column = columnDefinition.substr(0, columnDefinition.find(' '));
    const auto present = readRows(
        database, "SELECT 1 FROM pragma_table_info(?) WHERE name=?",
        [&](ParameterBinder& binder) { binder.text(table).text(column); },
        [](sqlite3_stmt*) { return true; }, 1);
    // A table info that could not be read is returned as an error, not taken for an absent column.
    if (!present) {
        return database.lastError();
    }
    if (!present->empty()) {
        return {};
    }
    // The table and the column are the store's own names, never outside input.
    return runStatement(database, "ALTER TABLE " + std::string(table) + " ADD COLUMN " +
                                      std::string(columnDefinition));
}

void logRefusedElement(const SWDatabase& database, std::string_view reason)
{
    databaseLog().error("Database " + database.fileName() + " error: " + std::string(reason));
}

} // namespace qm
