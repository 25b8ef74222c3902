#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ck::pg {

// The parameters $1, $2, … of one statement, in order: values never enter
// the statement's text.
class PgParams {
public:
    PgParams& text(std::string_view value);
    PgParams& integer(std::int64_t value);
    PgParams& real(double value);
    PgParams& boolean(bool value);
    // Sent in binary format, for a bytea parameter.
    PgParams& bytes(std::span<const std::uint8_t> value);
    PgParams& null();
    // The value, or null for nothing.
    PgParams& optionalText(const std::optional<std::string>& value);
    PgParams& optionalInteger(std::optional<std::int64_t> value);
    PgParams& optionalReal(std::optional<double> value);
    // One-dimensional arrays in PostgreSQL's binary form, for a parameter cast
    // to text[], bigint[] or boolean[] (a statement over many rows at once).
    PgParams& textArray(const std::vector<std::string_view>& values);
    PgParams& integerArray(const std::vector<std::int64_t>& values);
    PgParams& booleanArray(const std::vector<bool>& values);

    // A text value held a NUL byte, which PostgreSQL cannot keep: the
    // statement must not run.
    bool invalid() const { return m_invalid; }
    int count() const { return static_cast<int>(m_values.size()); }
    // Pointers into this object, valid while it lives unchanged.
    std::vector<const char*> values() const;
    std::vector<int> lengths() const;
    const std::vector<int>& formats() const { return m_formats; }

private:
    PgParams& add(std::optional<std::string> value, int format);

    std::vector<std::optional<std::string>> m_values;
    std::vector<int> m_formats;
    bool m_invalid = false;
};

} // namespace platform::ck::pg
