#pragma once

#include <cstdint>
#include <libpq-fe.h>
#include <memory>
#include <string>
#include <vector>

namespace platform::ck::pg {

// One result of libpq, owned; rows and columns count from 0. Values are read
// in text format, as PgConnection asks for them.
class PgResult {
public:
    explicit PgResult(PGresult* result);
    // A failure found before the statement was sent.
    static PgResult refused(std::string message);

    // A command or a query that succeeded.
    bool ok() const;
    // Five characters ("42501"); empty when the server gave none (no result,
    // lost connection).
    std::string sqlState() const;
    // The server's message as libpq gives it; PgConnection::errorText removes
    // the password from it.
    std::string rawErrorMessage() const;

    int rows() const;
    // The rows an INSERT, UPDATE or DELETE touched.
    std::int64_t affectedRows() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    // 0 for a value that is not a whole number.
    std::int64_t integer(int row, int column) const;
    bool boolean(int row, int column) const;
    double real(int row, int column) const;
    // A bytea value.
    std::vector<std::uint8_t> bytes(int row, int column) const;

    PGresult* handle() const { return m_result.get(); }

private:
    struct Clear {
        void operator()(PGresult* result) const { PQclear(result); }
    };
    std::unique_ptr<PGresult, Clear> m_result;
    std::string m_refusal;
};

} // namespace platform::ck::pg
