/*
 * Owns one libpq result and converts its fields, which arrive as text, when they are read. A
 * result made by refused() holds no PGresult, only a message, and counts as failed.
 */
#include "platform/cloudkit/postgres/PgResult.h"

#include <charconv>
#include <cstdlib>

namespace platform::ck::pg {

PgResult::PgResult(PGresult* result)
    : m_result(result)
{
}

PgResult PgResult::refused(std::string message)
{
    PgResult result(nullptr);
    result.m_refusal = std::move(message);
    return result;
}

bool PgResult::ok() const
{
    const auto status = PQresultStatus(m_result.get());
    // A null result, as from refused(), has a fatal-error status in libpq, so it is not ok.
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string PgResult::sqlState() const
{
    const char* state = PQresultErrorField(m_result.get(), PG_DIAG_SQLSTATE);
    return state ? state : "";
}

std::string PgResult::rawErrorMessage() const
{
    if (!m_result) {
        return m_refusal.empty() ? "no result" : m_refusal;
    }
    return PQresultErrorMessage(m_result.get());
}

int PgResult::rows() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

std::int64_t PgResult::affectedRows() const
{
    // PQcmdTuples gives an empty string for commands without a count, which leaves 0.
    const char* count = m_result ? PQcmdTuples(m_result.get()) : "";
    std::int64_t number = 0;
    std::from_chars(count, count + std::char_traits<char>::length(count), number);
    return number;
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

std::string PgResult::text(int row, int column) const
{
    return std::string(PQgetvalue(m_result.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(m_result.get(), row, column)));
}

std::int64_t PgResult::integer(int row, int column) const
{
    const auto value = text(row, column);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // A value that is not wholly an integer, such as "12a" or an empty text, gives 0.
    return error == std::errc() && end == value.data() + value.size() ? number : 0;
}

bool PgResult::boolean(int row, int column) const
{
    // Text-format booleans come back as "t" or "f".
    return text(row, column) == "t";
}

double PgResult::real(int row, int column) const
{
    const auto value = text(row, column);
    double number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return error == std::errc() && end == value.data() + value.size() ? number : 0;
}

std::vector<std::uint8_t> PgResult::bytes(int row, int column) const
{
    std::size_t length = 0;
    // A bytea value in text results arrives escaped. PQunescapeBytea decodes it into memory that
    // is freed below, and a failure gives an empty vector.
    auto* raw = PQunescapeBytea(
        reinterpret_cast<const unsigned char*>(PQgetvalue(m_result.get(), row, column)), &length);
    if (!raw) {
        return {};
    }
    std::vector<std::uint8_t> bytes(raw, raw + length);
    PQfreemem(raw);
    return bytes;
}

} // namespace platform::ck::pg
