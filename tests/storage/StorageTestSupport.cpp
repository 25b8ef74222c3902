/*
 * Shared helpers for the storage tests. They cover the text of byte buffers, repeatable
 * incompressible bytes, sorted folder listings, SQL run on a separate sqlite3 connection to a
 * store's file, and the filtering of captured log entries. SteppingClock and ManualClock replace
 * the platform clock for as long as they live. TestStore is an SWDatabase on Documents/.Data that
 * checks a given list of tables and runs SQL on its own connection.
 */
#include "StorageTestSupport.h"

#include "storage/StorageLog.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace qmtest {

std::string allLanguages()
{
    // Starting with "(1" lets each later number bring its own leading comma, so the result has no
    // trailing comma.
    std::string set = "(1";
    for (int language = 2; language <= 22; ++language) {
        set += "," + std::to_string(language);
    }
    return set + ")";
}

std::string textOf(const std::optional<qm::Bytes>& bytes)
{
    // Each byte becomes one char. A missing buffer gives "<missing>", which keeps a comparison
    // from matching an empty buffer.
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

std::string archivedNote(const std::string& text)
{
    return textOf(platform::KeyedArchiver::archivedData(Note{text}));
}

qm::Bytes randomBytes(std::size_t count)
{
    // The fixed seed makes every call with the same count return the same bytes, and a shorter
    // call returns a prefix of a longer one. Each byte is the low eight bits of one generator
    // output.
    std::mt19937 generator(2049);
    qm::Bytes bytes(count);
    std::generate(bytes.begin(), bytes.end(),
                  [&] { return static_cast<std::uint8_t>(generator()); });
    return bytes;
}

std::vector<std::string> folderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // With the error_code overload, a missing or unreadable folder ends the loop and yields an
    // empty list instead of throwing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> runSql(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* connection = nullptr;
    sqlite3_open(file.c_str(), &connection);
    char* message = nullptr;
    std::optional<std::string> error;
    // sqlite3_exec runs every statement in the text in turn and stops at the first that fails. The
    // message it allocates is freed below, after being copied into the result.
    if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? message : "unknown";
    }
    sqlite3_free(message);
    sqlite3_close(connection);
    return error;
}

std::optional<std::int64_t> queryInteger(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* connection = nullptr;
    // Read-only, so the query cannot change the file. Only the first column of the first row is
    // taken, and no row or a failed prepare gives no value.
    sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::optional<std::int64_t> value;
    if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return value;
}

std::vector<std::string> databaseMessages(const platform::LogCapture& log)
{
    std::vector<std::string> messages;
    for (const auto& entry : log.entries()) {
        if (entry.category == "database") {
            messages.push_back(entry.message);
        }
    }
    return messages;
}

SteppingClock::SteppingClock()
    : m_override([now = 0.0]() mutable { return now += 1; })
{
}

ManualClock::ManualClock(double now)
    : m_now(std::make_shared<double>(now))
    , m_override([now = m_now] { return *now; })
{
}

TestStore::TestStore(std::string fileName, std::vector<std::string> tables)
    : SWDatabase(std::move(fileName),
                 std::make_shared<qm::SWFileHandler>(".Data", qm::Location::documents),
                 "com.kestrelmoor.osx.Quillmere.TestDatabaseQueue")
    , m_tables(std::move(tables))
{
    // The connection is opened in the constructor, so run() and integer() can be used right away.
    connect();
}

bool TestStore::checkTables()
{
    // The first missing table logs an error and ends the check. An empty list passes.
    for (const auto& table : m_tables) {
        if (!tableExists(table)) {
            qm::databaseLog().error("Checking " + fileName() + " tables and data failed");
            return false;
        }
    }
    return true;
}

bool TestStore::run(const std::string& sql)
{
    // Any error message is dropped; only success is reported.
    return sqlite3_exec(connection(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<std::int64_t> TestStore::integer(const std::string& sql)
{
    auto statement = prepare(sql);
    // A failed prepare, an error or a statement that returns no row all give no value.
    if (!statement || statement.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return sqlite3_column_int64(statement.get(), 0);
}

} // namespace qmtest
