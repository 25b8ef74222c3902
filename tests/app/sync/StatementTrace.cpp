/*
 * Hooks SQLite's statement trace onto the store's connection for as long as the object lives. The
 * constructor installs record with the object as its context, and the destructor removes it, both
 * synchronously on the store's queue. Each traced statement is appended in expanded form under the
 * mutex. Readers copy the list under the same lock, so startingWith filters a snapshot.
 */
#include "StatementTrace.h"

#include <memory>

namespace synctest {

StatementTrace::StatementTrace(qm::SWDatabase& store)
    : m_store(store)
{
    m_store.queue().sync(
        [this] { sqlite3_trace_v2(m_store.connection(), SQLITE_TRACE_STMT, &record, this); });
}

StatementTrace::~StatementTrace()
{
    m_store.queue().sync([this] { sqlite3_trace_v2(m_store.connection(), 0, nullptr, nullptr); });
}

std::vector<std::string> StatementTrace::statements() const
{
    std::lock_guard lock(m_mutex);
    return m_statements;
}

std::vector<std::string> StatementTrace::startingWith(std::string_view text) const
{
    std::vector<std::string> found;
    for (auto& statement : statements()) {
        if (statement.starts_with(text)) {
            found.push_back(std::move(statement));
        }
    }
    return found;
}

int StatementTrace::record(unsigned, void* context, void* statement, void*)
{
    auto& trace = *static_cast<StatementTrace*>(context);
    // sqlite3_expanded_sql can return null; the unique_ptr frees any string with sqlite3_free, and
    // a null is recorded as an empty string.
    const std::unique_ptr<char, decltype(&sqlite3_free)> expanded(
        sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement)), &sqlite3_free);
    std::lock_guard lock(trace.m_mutex);
    trace.m_statements.emplace_back(expanded ? expanded.get() : "");
    return 0;
}

} // namespace synctest
