#pragma once

#include "storage/SWDatabase.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace synctest {

// The statements a store runs while this lives, with their values as SQLite
// expands them; transactions show as "BEGIN TRANSACTION" and "COMMIT
// TRANSACTION".
class StatementTrace {
public:
    explicit StatementTrace(qm::SWDatabase& store);
    ~StatementTrace();
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    std::vector<std::string> statements() const;
    // The statements that begin with the text.
    std::vector<std::string> startingWith(std::string_view text) const;

private:
    static int record(unsigned type, void* context, void* statement, void* sql);

    qm::SWDatabase& m_store;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_statements;
};

} // namespace synctest
