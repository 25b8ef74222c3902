#pragma once

#include "storage/SWDatabase.h"

#include <cstdint>
#include <optional>
#include <span>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Binds a statement's parameters one after another from the first. Integers
// are bound as 32-bit values; one outside that range refuses the element.
class ParameterBinder {
public:
    explicit ParameterBinder(SQLiteStatement& statement)
        : m_statement(statement)
    {
    }

    ParameterBinder& text(std::string_view value);
    // Absent as the empty string.
    ParameterBinder& textOrEmpty(const OptString& value);
    // Absent as NULL.
    ParameterBinder& textOrNull(const OptString& value);
    ParameterBinder& integer(std::int64_t value);
    // A full 64-bit value (row identifiers).
    ParameterBinder& integer64(std::int64_t value);
    ParameterBinder& real(double value);
    ParameterBinder& blob(std::span<const std::uint8_t> bytes);
    // Why the element cannot be written; the batch skips it.
    void refuse(std::string reason);

    const std::optional<std::string>& refusal() const { return m_refusal; }

private:
    SQLiteStatement& m_statement;
    int m_next = 1;
    std::optional<std::string> m_refusal;
};

inline constexpr auto kNoParameters = [](ParameterBinder&) {};

// Column readers of the current row (0-based): integers are read as 32-bit
// values, NULL as 0.
std::int64_t columnInteger(sqlite3_stmt* statement, int column);
double columnReal(sqlite3_stmt* statement, int column);
// Whether the row has the column (tables before a migration have fewer).
bool hasColumn(sqlite3_stmt* statement, int column);

// Logs "Database <file> error: <reason>" for an element that was refused.
void logRefusedElement(const SWDatabase& database, std::string_view reason);

// Steps the bound statement once unless the element was refused; logs a
// refusal or a step that does not finish. Whether the step finished.
bool stepElement(SWDatabase& database, SQLiteStatement& statement, const ParameterBinder& binder);

// A batch on the caller's thread: one statement, prepared once, bound (and
// stamped) by `bind` for each element in order, stepped once and reset. An
// element that is refused or whose step fails is logged and the batch goes
// on. Nothing is written when the statement cannot be prepared (logged).
template <typename Elements, typename Bind>
void runBatch(SWDatabase& database, std::string_view sql, const Elements& elements,
              const Bind& bind)
{
    SQLiteStatement statement = database.prepare(sql);
    if (!statement) {
        return;
    }
    for (const auto& element : elements) {
        ParameterBinder binder(statement);
        bind(binder, element);
        stepElement(database, statement, binder);
        statement.reset();
    }
}

// One statement on the caller's thread, stepped once; a failure is logged.
// Whether it ran to its end.
template <typename Bind = decltype(kNoParameters)>
bool runStatement(SWDatabase& database, std::string_view sql, const Bind& bind = kNoParameters)
{
    SQLiteStatement statement = database.prepare(sql);
    if (!statement) {
        return false;
    }
    ParameterBinder binder(statement);
    bind(binder);
    return stepElement(database, statement, binder);
}

// Runs a statement on the caller's thread until it yields no more rows;
// a failure passes without a log.
void runQuietly(SWDatabase& database, const char* sql);

// A query on the caller's thread: the rows `read` makes of the result, at
// most `maxRows`. A statement that cannot be prepared is logged and gives
// nothing; a step that fails ends the rows quietly.
template <typename Bind, typename Read>
auto queryRows(SWDatabase& database, std::string_view sql, const Bind& bind, const Read& read,
               std::size_t maxRows = SIZE_MAX)
{
    std::vector<std::invoke_result_t<const Read&, sqlite3_stmt*>> rows;
    SQLiteStatement statement = database.prepare(sql);
    if (!statement) {
        return rows;
    }
    ParameterBinder binder(statement);
    bind(binder);
    if (binder.refusal()) {
        logRefusedElement(database, *binder.refusal());
        return rows;
    }
    while (rows.size() < maxRows && statement.step() == SQLITE_ROW) {
        rows.push_back(read(statement.get()));
    }
    return rows;
}

// The rows `read` makes of one statement, prepared once and run for each
// element in order (bound by `bind`), in one go on the caller's thread. An
// element that is refused is logged and skipped; a step that fails ends that
// element's rows quietly.
template <typename Elements, typename Bind, typename Read>
auto queryRowsForEach(SWDatabase& database, std::string_view sql, const Elements& elements,
                      const Bind& bind, const Read& read)
{
    std::vector<std::invoke_result_t<const Read&, sqlite3_stmt*>> rows;
    SQLiteStatement statement = database.prepare(sql);
    if (!statement) {
        return rows;
    }
    for (const auto& element : elements) {
        ParameterBinder binder(statement);
        bind(binder, element);
        if (binder.refusal()) {
            logRefusedElement(database, *binder.refusal());
            continue;
        }
        while (statement.step() == SQLITE_ROW) {
            rows.push_back(read(statement.get()));
        }
        statement.reset();
    }
    return rows;
}

// The first row `read` makes of the result, or nothing.
template <typename Bind, typename Read>
auto queryFirstRow(SWDatabase& database, std::string_view sql, const Bind& bind, const Read& read)
{
    auto rows = queryRows(database, sql, bind, read, 1);
    using Row = typename decltype(rows)::value_type;
    return rows.empty() ? Row{} : std::move(rows.front());
}

// Column 0 of the last row as a 32-bit integer; 0 without a row.
template <typename Bind = decltype(kNoParameters)>
std::int64_t queryCount(SWDatabase& database, std::string_view sql,
                        const Bind& bind = kNoParameters)
{
    const auto counts = queryRows(
        database, sql, bind, [](sqlite3_stmt* statement) { return columnInteger(statement, 0); });
    return counts.empty() ? 0 : counts.back();
}

} // namespace qm
