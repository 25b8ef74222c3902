#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ck {

// A prepared statement of the cloud store, finalized when it goes. Values
// are bound by 1-based position and copied by SQLite.
class SqliteStatement {
public:
    // An empty statement when the text does not compile.
    SqliteStatement(sqlite3* database, std::string_view sql);

    explicit operator bool() const { return m_statement != nullptr; }

    void bind(int index, std::string_view text);
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind(int index, std::span<const std::uint8_t> bytes);
    // NULL when nothing.
    void bind(int index, std::optional<std::int64_t> value);
    void bind(int index, std::optional<double> value);
    void bind(int index, const std::optional<std::string>& text);

    // sqlite3_step's result: SQLITE_ROW, SQLITE_DONE or an error.
    int step();

    std::int64_t int64Column(int index) const;
    double doubleColumn(int index) const;
    std::string textColumn(int index) const;
    std::vector<std::uint8_t> blobColumn(int index) const;
    bool isNullColumn(int index) const;

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> m_statement;
};

} // namespace platform::ck
