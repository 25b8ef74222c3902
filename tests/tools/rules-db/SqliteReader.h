#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace qmtest {

// Read-only queries on an SQLite file, for checking what a tool wrote.
// A query that fails fails the current test.
class SqliteReader {
public:
    explicit SqliteReader(const std::filesystem::path& path);

    // The first column of every row, as text (NULL as absent).
    std::vector<std::optional<std::string>> column(const std::string& sql) const;
    // The same with NULL as "NULL".
    std::vector<std::string> strings(const std::string& sql) const;
    std::int64_t integer(const std::string& sql) const;

private:
    struct Closer {
        void operator()(sqlite3* connection) const;
    };
    std::unique_ptr<sqlite3, Closer> m_connection;
};

} // namespace qmtest
