/*
 * Collects statement parameters as parallel lists of optional byte strings and their formats.
 * Scalars go as text; bytes and arrays go in PostgreSQL's binary form. A NUL in any text value or
 * text array element sets a flag that stays set, and PgConnection then refuses to run the
 * statement. values() and lengths() build the arrays that libpq takes, pointing into the stored
 * strings.
 */
#include "platform/cloudkit/postgres/PgParams.h"

#include <charconv>

namespace platform::ck::pg {
namespace {

constexpr int kTextFormat = 0;
constexpr int kBinaryFormat = 1;

// PostgreSQL's type identifiers of the array elements sent.
constexpr std::uint32_t kBooleanType = 16;
constexpr std::uint32_t kBigintType = 20;
constexpr std::uint32_t kTextType = 25;

// Network byte order, as the binary form wants every number.
template <typename Unsigned> void appendBigEndian(std::string& data, Unsigned value)
{
    // Most significant byte first: for a uint32 of 1 the shifts are 24, 16, 8 and 0, giving the
    // bytes 00 00 00 01.
    for (int shift = static_cast<int>(sizeof(Unsigned) - 1) * 8; shift >= 0; shift -= 8) {
        data += static_cast<char>((value >> shift) & 0xff);
    }
}

// A one-dimensional array in PostgreSQL's binary form, no element NULL: the
// server copies each element as it is instead of parsing quoted text.
template <typename Values, typename Write>
std::string binaryArray(std::uint32_t elementType, const Values& values, const Write& write)
{
    std::string data;
    const bool empty = values.empty();
    // An empty array has zero dimensions and no size or lower bound. Otherwise five 32-bit numbers
    // come before the elements: for three integers they are 1, 0, the type, 3 and 1.
    appendBigEndian(data, std::uint32_t{empty ? 0u : 1u}); // dimensions
    appendBigEndian(data, std::uint32_t{0});               // no NULL element
    appendBigEndian(data, elementType);
    if (!empty) {
        appendBigEndian(data, static_cast<std::uint32_t>(values.size()));
        appendBigEndian(data, std::uint32_t{1}); // lower bound
    }
    for (std::size_t index = 0; index < values.size(); ++index) {
        write(data, values[index]);
    }
    return data;
}

} // namespace

PgParams& PgParams::add(std::optional<std::string> value, int format)
{
    m_values.push_back(std::move(value));
    m_formats.push_back(format);
    return *this;
}

PgParams& PgParams::text(std::string_view value)
{
    // Once set, the flag stays set for every later value.
    m_invalid = m_invalid || value.find('\0') != std::string_view::npos;
    return add(std::string(value), kTextFormat);
}

PgParams& PgParams::integer(std::int64_t value)
{
    return add(std::to_string(value), kTextFormat);
}

PgParams& PgParams::real(double value)
{
    // The shortest text that reads back as the same double.
    char buffer[32];
    // For example, 0.1 is sent as "0.1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return add(std::string(buffer, result.ptr), kTextFormat);
}

PgParams& PgParams::boolean(bool value)
{
    return add(value ? "true" : "false", kTextFormat);
}

PgParams& PgParams::bytes(std::span<const std::uint8_t> value)
{
    return add(std::string(value.begin(), value.end()), kBinaryFormat);
}

PgParams& PgParams::null()
{
    // A null value becomes a null pointer with length 0 in values() and lengths(), which libpq
    // reads as SQL NULL.
    return add(std::nullopt, kTextFormat);
}

PgParams& PgParams::optionalText(const std::optional<std::string>& value)
{
    return value ? text(*value) : null();
}

PgParams& PgParams::optionalInteger(std::optional<std::int64_t> value)
{
    return value ? integer(*value) : null();
}

PgParams& PgParams::optionalReal(std::optional<double> value)
{
    return value ? real(*value) : null();
}

PgParams& PgParams::textArray(const std::vector<std::string_view>& values)
{
    return add(binaryArray(kTextType, values,
                           [this](std::string& data, std::string_view value) {
                               // Each element is its 32-bit length and then its bytes. The NUL
                               // check is repeated here because array elements do not pass through
                               // text().
                               m_invalid = m_invalid || value.find('\0') != std::string_view::npos;
                               appendBigEndian(data, static_cast<std::uint32_t>(value.size()));
                               data += value;
                           }),
               kBinaryFormat);
}

PgParams& PgParams::integerArray(const std::vector<std::int64_t>& values)
{
    return add(binaryArray(kBigintType, values,
                           [](std::string& data, std::int64_t value) {
                               // Each bigint element is the length 8 and then the value's eight
                               // bytes; the cast keeps a negative value's two's complement bits.
                               appendBigEndian(data, std::uint32_t{sizeof value});
                               appendBigEndian(data, static_cast<std::uint64_t>(value));
                           }),
               kBinaryFormat);
}

PgParams& PgParams::booleanArray(const std::vector<bool>& values)
{
    return add(binaryArray(kBooleanType, values,
                           [](std::string& data, bool value) {
                               appendBigEndian(data, std::uint32_t{1});
                               // A boolean element is one byte, 1 or 0.
                               data += value ? '\1' : '\0';
                           }),
               kBinaryFormat);
}

std::vector<const char*> PgParams::values() const
{
    std::vector<const char*> values;
    values.reserve(m_values.size());
    for (const auto& value : m_values) {
        values.push_back(value ? value->data() : nullptr);
    }
    return values;
}

std::vector<int> PgParams::lengths() const
{
    std::vector<int> lengths;
    lengths.reserve(m_values.size());
    for (const auto& value : m_values) {
        // Lengths matter only for binary values. libpq reads a text value up to its NUL, which
        // std::string's data() supplies.
        lengths.push_back(value ? static_cast<int>(value->size()) : 0);
    }
    return lengths;
}

} // namespace platform::ck::pg
