/*
 * Opens an SQLite file read-only and returns the first column of each query row as text. Failures
 * are reported with non-fatal gtest checks, so a test goes on and fails at its own assertions. The
 * connection sits in a unique_ptr whose Closer calls sqlite3_close when the reader is destroyed.
 * strings() and integer() are both built on column().
 */
#include "SqliteReader.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace qmtest {

void SqliteReader::Closer::operator()(sqlite3* connection) const
{
    sqlite3_close(connection);
}

SqliteReader::SqliteReader(const std::filesystem::path& path)
{
    sqlite3* connection = nullptr;
    const int status = sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
    // The handle is kept even when opening failed, because SQLite may hand back a connection on
    // error that still must be closed.
    m_connection.reset(connection);
    EXPECT_EQ(status, SQLITE_OK) << path;
}

// sqlite3_column_text converts numbers to text and gives a null pointer for SQL NULL, which
// becomes std::nullopt.
std::vector<std::optional<std::string>> SqliteReader::column(const std::string& sql) const
{
    std::vector<std::optional<std::string>> values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_connection.get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_connection.get());
        return values;
    }
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        values.push_back(text ? std::optional<std::string>(reinterpret_cast<const char*>(text))
                              : std::nullopt);
    }
    // The loop stops at the first non-row status, so a failure while stepping shows here as
    // anything other than SQLITE_DONE.
    EXPECT_EQ(status, SQLITE_DONE) << sql;
    sqlite3_finalize(statement);
    return values;
}

std::vector<std::string> SqliteReader::strings(const std::string& sql) const
{
    std::vector<std::string> values;
    for (const auto& value : column(sql)) {
        values.push_back(value.value_or("NULL"));
    }
    return values;
}

// Expects exactly one row. It returns -1 for no row or NULL, and std::stoll throws on text that is
// not a number.
std::int64_t SqliteReader::integer(const std::string& sql) const
{
    const auto values = column(sql);
    EXPECT_EQ(values.size(), 1u) << sql;
    return values.empty() || !values[0] ? -1 : std::stoll(*values[0]);
}

} // namespace qmtest
