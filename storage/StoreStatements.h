#pragma once

#include "storage/SWDatabase.h"

#include <cstdint>
#include <optional>
#include <span>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <utility>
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
// refusal or a step that does not finish, and returns it (a refusal as
// StoreError::refused).
StoreResult stepElement(SWDatabase& database, SQLiteStatement& statement,
                        const ParameterBinder& binder);

// A batch on the caller's thread: one statement, prepared once, bound (and
// stamped) by `bind` for each element in order, stepped once and reset. An
// element that is refused or whose step fails is logged and the batch goes
// on. Nothing is written when the statement cannot be prepared (logged).
// The first failure: a statement that cannot be prepared or a step that
// fails (refused elements are left out and do not count). The caller's
// transaction decides what becomes of the elements written; a failure after
// which SQLite rolled that transaction back itself (a full disk, an I/O
// error) ends the batch, since what followed would commit on its own.
template <typename Elements, typename Bind>
StoreResult runBatch(SWDatabase& database, std::string_view sql, const Elements& elements,
                     const Bind& bind)
{
    SQLiteStatement statement = database.prepare(sql);
    if (!statement) {
        return database.lastError();
    }
    const bool inTransaction = !sqlite3_get_autocommit(database.connection());
    StoreResult firstFailure;
    for (const auto& element : elements) {
        ParameterBinder binder(statement);
        bind(binder, element);
        auto stepped = stepElement(database, statement, binder);
        statement.reset();
        if (stepped || stepped.error() == StoreError::refused) {
            continue;
        }
        if (firstFailure) {
            firstFailure = stepped;
        }
        if (inTransaction && sqlite3_get_autocommit(database.connection())) {
            break;
        }
    }
    return firstFailure;
}

// One statement on the caller's thread, stepped once; a failure is logged
// and returned.
template <typename Bind = decltype(kNoParameters)>
StoreResult runStatement(SWDatabase& database, std::string_view sql,
                         const Bind& bind = kNoParameters)
{
    SQLiteStatement statement = database.prepare(sql);
    if (!statement) {
        return database.lastError();
    }
    ParameterBinder binder(statement);
    bind(binder);
    return stepElement(database, statement, binder);
}

// Runs `writes` (which returns a StoreResult) on the caller's thread between
// BEGIN and COMMIT. When the writes fail the transaction is rolled back and
// their error returned; otherwise the commit's result. Nothing runs when the
// transaction cannot begin.
template <typename Writes> StoreResult runTransaction(SWDatabase& database, const Writes& writes)
{
    if (auto begun = database.beginTransaction(); !begun) {
        return begun;
    }
    if (auto written = writes(); !written) {
        database.rollbackTransaction();
        return written;
    }
    return database.commitTransaction();
}

// The first failure of writes run one after another: each runs only while
// the ones before it succeeded.
template <typename... Writes> StoreResult allOf(const Writes&... writes)
{
    StoreResult result;
    static_cast<void>(((result = writes(), result.ok()) && ...));
    return result;
}

// The first failure of writes that all run, one after another, whatever the
// ones before them did.
template <typename... Writes> StoreResult eachOf(const Writes&... writes)
{
    StoreResult first;
    const auto keepFirstFailure = [&first](StoreResult result) {
        if (first && !result) {
            first = std::move(result);
        }
    };
    (keepFirstFailure(writes()), ...);
    return first;
}

// Adds the column ("name TYPE ...") to the table on the caller's thread
// unless the table has it already. A failure (the table cannot be read, the
// column cannot be added) is logged and returned.
StoreResult addColumnUnlessPresent(SWDatabase& database, std::string_view table,
                                   std::string_view columnDefinition);

template <typename Read> using QueryRow = std::invoke_result_t<const Read&, sqlite3_stmt*>;

// The statement with its parameters bound; none when it cannot be prepared
// or a parameter is refused (both logged).
template <typename Bind>
SQLiteStatement prepareBound(SWDatabase& database, std::string_view sql, const Bind& bind)
{
    SQLiteStatement statement = database.prepare(sql);
    if (!statement) {
        return statement;
    }
    ParameterBinder binder(statement);
    bind(binder);
    if (binder.refusal()) {
        logRefusedElement(database, *binder.refusal());
        return SQLiteStatement();
    }
    return statement;
}

// The rows `read` makes of the result, at most `maxRows`, and whether the
// read failed: a statement that cannot be prepared (logged), a refused
// parameter (logged) or a step that fails (left to the caller), which ends
// the rows.
template <typename Bind, typename Read>
std::pair<std::vector<QueryRow<Read>>, bool> collectRows(SWDatabase& database, std::string_view sql,
                                                         const Bind& bind, const Read& read,
                                                         std::size_t maxRows)
{
    std::vector<QueryRow<Read>> rows;
    SQLiteStatement statement = prepareBound(database, sql, bind);
    if (!statement) {
        return {std::move(rows), true};
    }
    const ConnectionHold hold(statement);
    while (rows.size() < maxRows) {
        const int step = statement.step();
        if (step != SQLITE_ROW) {
            return {std::move(rows), step != SQLITE_DONE};
        }
        rows.push_back(read(statement.get()));
    }
    return {std::move(rows), false};
}

// Calls visit(statement) on each row of the result, in order, without
// keeping any: the row's values last until visit returns. Whether every row
// was visited; a failure (as for readRows) is logged.
template <typename Bind, typename Visit>
[[nodiscard]] bool visitRows(SWDatabase& database, std::string_view sql, const Bind& bind,
                             const Visit& visit)
{
    SQLiteStatement statement = prepareBound(database, sql, bind);
    const ConnectionHold hold(statement);
    int step = statement ? statement.step() : SQLITE_ERROR;
    for (; step == SQLITE_ROW; step = statement.step()) {
        visit(statement.get());
    }
    if (step != SQLITE_DONE) {
        database.logDatabaseError();
        return false;
    }
    return true;
}

// A query on the caller's thread for readers that show what they find: the
// rows `read` makes of the result, at most `maxRows`. A statement that
// cannot be prepared is logged and gives nothing; a step that fails (such as
// a search the user typed that is no full-text query) ends the rows quietly.
template <typename Bind, typename Read>
std::vector<QueryRow<Read>> queryRows(SWDatabase& database, std::string_view sql, const Bind& bind,
                                      const Read& read, std::size_t maxRows = SIZE_MAX)
{
    return collectRows(database, sql, bind, read, maxRows).first;
}

// The rows of a read that failed, logged, as nothing; the rows otherwise.
template <typename Row>
std::optional<std::vector<Row>> rowsUnlessFailed(const SWDatabase& database,
                                                 std::pair<std::vector<Row>, bool> collected)
{
    if (collected.second) {
        database.logDatabaseError();
        return std::nullopt;
    }
    return std::move(collected.first);
}

// queryRows for readers whose result is written somewhere: nothing when the
// read fails (a busy store past its time-out, a damaged file), logged, so
// that a failed read is never taken for "no rows".
template <typename Bind, typename Read>
std::optional<std::vector<QueryRow<Read>>> readRows(SWDatabase& database, std::string_view sql,
                                                    const Bind& bind, const Read& read,
                                                    std::size_t maxRows = SIZE_MAX)
{
    return rowsUnlessFailed(database, collectRows(database, sql, bind, read, maxRows));
}

// The rows `read` makes of one statement, prepared once and run for each
// element in order (bound by `bind`), in one go on the caller's thread, and
// whether the read failed: a statement that cannot be prepared (logged) or a
// step that fails (left to the caller), which ends the rows. An element that
// is refused is logged and skipped.
template <typename Elements, typename Bind, typename Read>
std::pair<std::vector<QueryRow<Read>>, bool>
collectRowsForEach(SWDatabase& database, std::string_view sql, const Elements& elements,
                   const Bind& bind, const Read& read)
{
    std::vector<QueryRow<Read>> rows;
    SQLiteStatement statement = database.prepare(sql);
    if (!statement) {
        return {std::move(rows), true};
    }
    for (const auto& element : elements) {
        ParameterBinder binder(statement);
        bind(binder, element);
        if (binder.refusal()) {
            logRefusedElement(database, *binder.refusal());
            continue;
        }
        int step = statement.step();
        for (; step == SQLITE_ROW; step = statement.step()) {
            rows.push_back(read(statement.get()));
        }
        if (step != SQLITE_DONE) {
            return {std::move(rows), true};
        }
        statement.reset();
    }
    return {std::move(rows), false};
}

// collectRowsForEach for readers that show what they find: a step that
// fails ends the rows quietly.
template <typename Elements, typename Bind, typename Read>
std::vector<QueryRow<Read>> queryRowsForEach(SWDatabase& database, std::string_view sql,
                                             const Elements& elements, const Bind& bind,
                                             const Read& read)
{
    return collectRowsForEach(database, sql, elements, bind, read).first;
}

// collectRowsForEach for readers whose result is written somewhere: nothing
// when the read fails (logged), as readRows.
template <typename Elements, typename Bind, typename Read>
std::optional<std::vector<QueryRow<Read>>>
readRowsForEach(SWDatabase& database, std::string_view sql, const Elements& elements,
                const Bind& bind, const Read& read)
{
    return rowsUnlessFailed(database, collectRowsForEach(database, sql, elements, bind, read));
}

// Binds each element of a batch of identifiers as text.
inline constexpr auto kBindEachIdentifier =
    [](ParameterBinder& binder, const std::string& identifier) { binder.text(identifier); };

// Binds one identifier as text, a statement's only parameter; the text must
// outlive the binding.
inline auto bindIdentifier(std::string_view identifier)
{
    return [identifier](ParameterBinder& binder) { binder.text(identifier); };
}

// What `read` gives, read in one transaction, so that the file is locked
// once, not once a statement; a read that cannot begin or end it reads all
// the same (logged). For a caller that holds the store's queue.
template <typename Read> auto inReadTransaction(SWDatabase& database, const Read& read)
{
    static_cast<void>(database.beginTransaction());
    auto result = read();
    static_cast<void>(database.commitTransaction());
    return result;
}

// readRowsForEach over identifiers bound as text, in a read transaction of
// its own.
template <typename Read>
auto readRowsForIdentifiers(SWDatabase& database, std::string_view sql,
                            const std::vector<std::string>& identifiers, const Read& read)
{
    return inReadTransaction(database, [&] {
        return readRowsForEach(database, sql, identifiers, kBindEachIdentifier, read);
    });
}

// The first row `read` makes of the result, or nothing.
template <typename Bind, typename Read>
auto queryFirstRow(SWDatabase& database, std::string_view sql, const Bind& bind, const Read& read)
{
    auto rows = queryRows(database, sql, bind, read, 1);
    using Row = typename decltype(rows)::value_type;
    return rows.empty() ? Row{} : std::move(rows.front());
}

// The first row `read` makes of the result, an empty row (a null pointer)
// when there is none; nothing when the read fails (logged), as readRows.
template <typename Bind, typename Read>
std::optional<QueryRow<Read>> readFirstRow(SWDatabase& database, std::string_view sql,
                                           const Bind& bind, const Read& read)
{
    auto rows = readRows(database, sql, bind, read, 1);
    if (!rows) {
        return std::nullopt;
    }
    return rows->empty() ? QueryRow<Read>{} : std::move(rows->front());
}

// The count a row holds: column 0 as a 32-bit integer.
inline std::int64_t countIn(sqlite3_stmt* statement)
{
    return columnInteger(statement, 0);
}

// The count of the last row; 0 without a row.
template <typename Bind = decltype(kNoParameters)>
std::int64_t queryCount(SWDatabase& database, std::string_view sql,
                        const Bind& bind = kNoParameters)
{
    const auto counts = queryRows(database, sql, bind, countIn);
    return counts.empty() ? 0 : counts.back();
}

// The same for readers that act on the count: nothing when the read fails
// (logged), as readRows.
template <typename Bind = decltype(kNoParameters)>
std::optional<std::int64_t> readCount(SWDatabase& database, std::string_view sql,
                                      const Bind& bind = kNoParameters)
{
    const auto counts = readRows(database, sql, bind, countIn);
    if (!counts) {
        return std::nullopt;
    }
    return counts->empty() ? 0 : counts->back();
}

} // namespace qm
