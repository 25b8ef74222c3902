/*
 * Writes rule rows into a new SQLite file through a small wrapper that keeps the first failing
 * SQLite status. Once a call has failed, later execute and insert calls do nothing and return that
 * same fault, so writeFile can stop at the first error it sees. writeFile creates the table,
 * inserts every row inside one transaction and closes the connection. writeRulesDatabase runs it
 * on a temporary path beside the output, renames the finished file into place and deletes the
 * temporary file on any failure.
 */
#include "tools/rules-db/RulesDatabaseWriter.h"

#include <memory>
#include <sqlite3.h>
#include <system_error>

namespace qm {
namespace {

// The column order here must match the order in which bind fills the thirteen placeholders of
// kInsertRule.
constexpr const char* kCreateTable =
    "CREATE TABLE Rules(ruleID TEXT, blocker INTEGER, action INTEGER, selector TEXT, "
    "filter TEXT, resources TEXT, loads TEXT, domains TEXT, domainType INTEGER, "
    "addDate INTEGER, language INTEGER, filterSensitive INTEGER, version INTEGER)";

constexpr const char* kInsertRule = "INSERT INTO Rules VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";

// Deleters that let unique_ptr release the connection and the statement on every early return.
struct ConnectionCloser {
    void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

class DatabaseFile {
public:
    // sqlite3_open_v2 can hand back a connection even when it fails, so the handle is kept either
    // way; its message then describes the fault, and the failed status makes every later call a
    // no-op.
    explicit DatabaseFile(const std::filesystem::path& path)
    {
        sqlite3* connection = nullptr;
        m_status = sqlite3_open_v2(path.c_str(), &connection,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        m_connection.reset(connection);
    }

    std::optional<std::string> execute(const char* sql)
    {
        if (m_status == SQLITE_OK) {
            m_status = sqlite3_exec(m_connection.get(), sql, nullptr, nullptr, nullptr);
        }
        return error();
    }

    std::optional<std::string> insert(const std::vector<RuleRow>& rules)
    {
        sqlite3_stmt* prepared = nullptr;
        if (m_status == SQLITE_OK) {
            // The -1 length means the statement text runs to its terminating zero. If prepare
            // fails, prepared stays null and the loop stops before its first bind.
            m_status = sqlite3_prepare_v2(m_connection.get(), kInsertRule, -1, &prepared, nullptr);
        }
        const Statement statement(prepared);
        for (const auto& rule : rules) {
            if (m_status != SQLITE_OK) {
                break;
            }
            bind(statement.get(), rule);
            // Any result other than SQLITE_DONE becomes the connection's error code and ends the
            // loop at the next row. The reset lets the statement run again; all thirteen columns
            // are bound anew for each row, so no value carries over.
            m_status = sqlite3_step(statement.get()) == SQLITE_DONE
                           ? SQLITE_OK
                           : sqlite3_errcode(m_connection.get());
            sqlite3_reset(statement.get());
        }
        return error();
    }

    std::optional<std::string> close()
    {
        // A connection that has already failed is not closed here; the deleter closes it when the
        // object is destroyed.
        if (auto fault = error()) {
            return fault;
        }
        m_status = sqlite3_close(m_connection.get());
        if (m_status == SQLITE_OK) {
            // The handle is released only after a successful close, so the deleter does not close
            // it a second time.
            m_connection.release();
        }
        return error();
    }

private:
    std::optional<std::string> error() const
    {
        if (m_status == SQLITE_OK) {
            return std::nullopt;
        }
        // With a connection, its latest message is used; when open produced no handle, the generic
        // text for the status code.
        return std::string(m_connection ? sqlite3_errmsg(m_connection.get())
                                        : sqlite3_errstr(m_status));
    }

    static void bind(sqlite3_stmt* statement, const RuleRow& rule)
    {
        int column = 0;
        // Columns are numbered from 1 and each helper increments before binding, so ruleID goes to
        // column 1 and version to column 13. An absent value becomes SQL NULL, and
        // SQLITE_TRANSIENT makes SQLite copy the text, since the row is only borrowed.
        const auto text = [&](const std::optional<std::string>& value) {
            ++column;
            if (value) {
                sqlite3_bind_text(statement, column, value->c_str(),
                                  static_cast<int>(value->size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, column);
            }
        };
        const auto integer = [&](std::int64_t value) {
            sqlite3_bind_int64(statement, ++column, value);
        };
        text(rule.ruleID);
        integer(rawValue(rule.blocker));
        integer(rawValue(rule.action));
        text(rule.selector);
        text(rule.filter);
        text(rule.resources);
        text(rule.loads);
        text(rule.domains);
        integer(rawValue(rule.domainType));
        integer(rule.addDate);
        integer(rule.language);
        integer(rule.filterSensitive);
        integer(rule.version);
    }

    Connection m_connection;
    int m_status = SQLITE_OK;
};

std::optional<std::string> writeFile(const std::filesystem::path& path,
                                     const std::vector<RuleRow>& rules)
{
    DatabaseFile file(path);
    if (auto error = file.execute(kCreateTable)) {
        return error;
    }
    // All inserts share one transaction, so the rows are committed together by the COMMIT that
    // follows.
    if (auto error = file.execute("BEGIN TRANSACTION")) {
        return error;
    }
    if (auto error = file.insert(rules)) {
        return error;
    }
    if (auto error = file.execute("COMMIT TRANSACTION")) {
        return error;
    }
    return file.close();
}

} // namespace

std::optional<std::string> writeRulesDatabase(const std::filesystem::path& output,
                                              const std::vector<RuleRow>& rules)
{
    std::error_code ignored;
    if (output.has_parent_path()) {
        // Errors creating the directory are ignored here; a missing directory then shows up as the
        // open or rename fault.
        std::filesystem::create_directories(output.parent_path(), ignored);
    }
    auto temporary = output;
    temporary += ".tmp";
    // A temporary file left over from an earlier run is removed so that CREATE TABLE starts on an
    // empty file instead of failing on an existing table.
    std::filesystem::remove(temporary, ignored);

    auto error = writeFile(temporary, rules);
    if (!error) {
        std::error_code renameError;
        // Only a file that was fully committed and closed is renamed over the output.
        std::filesystem::rename(temporary, output, renameError);
        if (renameError) {
            error = renameError.message();
        }
    }
    if (error) {
        std::filesystem::remove(temporary, ignored);
        // The fault is prefixed with the output path, for example "cannot write rules.sqlite: disk
        // I/O error".
        return "cannot write " + output.string() + ": " + *error;
    }
    return std::nullopt;
}

} // namespace qm
