#pragma once

#include "model/BlockerTypes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <sqlite3.h>
#include <string_view>

namespace qm {

// A prepared statement, finalized when the object goes. Binds are by
// 1-based position; text and blobs are copied by SQLite (SQLITE_TRANSIENT).
class SQLiteStatement {
public:
    SQLiteStatement() = default;
    explicit SQLiteStatement(sqlite3_stmt* statement)
        : m_statement(statement)
    {
    }

    sqlite3_stmt* get() const { return m_statement.get(); }
    explicit operator bool() const { return m_statement != nullptr; }

    // Always text: the empty string stays text, never NULL.
    void bindText(int index, std::string_view text);
    // NULL when absent.
    void bindOptionalText(int index, const OptString& text);
    void bindInt(int index, std::int32_t value);
    void bindInt64(int index, std::int64_t value);
    void bindDouble(int index, double value);
    // NULL when empty, as the platform binds data without bytes.
    void bindBlob(int index, std::span<const std::uint8_t> bytes);

    // sqlite3_step's result: SQLITE_ROW, SQLITE_DONE or an error.
    int step();
    // Ready to run again; the bindings stay until replaced.
    void reset();

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> m_statement;
};

// Holds the connection of a statement for a run of steps and column reads.
// A connection in serialized mode takes its own (recursive) mutex in every
// such call; held here, each of those takes it again by a count instead of
// an atomic lock. Nothing is held without a statement.
class ConnectionHold {
public:
    explicit ConnectionHold(const SQLiteStatement& statement)
        : m_mutex(statement ? sqlite3_db_mutex(sqlite3_db_handle(statement.get())) : nullptr)
    {
        sqlite3_mutex_enter(m_mutex);
    }
    ~ConnectionHold() { sqlite3_mutex_leave(m_mutex); }
    ConnectionHold(const ConnectionHold&) = delete;
    ConnectionHold& operator=(const ConnectionHold&) = delete;

private:
    sqlite3_mutex* m_mutex;
};

} // namespace qm
