#include "platform/cloudkit/postgres/PgParams.h"

#include <charconv>

namespace platform::ck::pg {
namespace {

constexpr int kTextFormat = 0;
constexpr int kBinaryFormat = 1;

// "{a,b,c}" of the elements as `write` puts each into the text.
template <typename Values, typename Write>
std::string arrayText(const Values& values, const Write& write)
{
    std::string text = "{";
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index > 0) {
            text += ',';
        }
        write(text, values[index]);
    }
    return text + "}";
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
    // Every element in double quotes, its quotes and backslashes escaped:
    // commas, braces, blanks and the word NULL are then plain text.
    return add(arrayText(values,
                         [this](std::string& text, std::string_view value) {
                             m_invalid = m_invalid || value.find('\0') != std::string_view::npos;
                             text += '"';
                             for (const char c : value) {
                                 if (c == '"' || c == '\\') {
                                     text += '\\';
                                 }
                                 text += c;
                             }
                             text += '"';
                         }),
               kTextFormat);
}

PgParams& PgParams::integerArray(const std::vector<std::int64_t>& values)
{
    return add(arrayText(values, [](std::string& text,
                                    std::int64_t value) { text += std::to_string(value); }),
               kTextFormat);
}

PgParams& PgParams::booleanArray(const std::vector<bool>& values)
{
    return add(arrayText(values, [](std::string& text, bool value) { text += value ? 't' : 'f'; }),
               kTextFormat);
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
        lengths.push_back(value ? static_cast<int>(value->size()) : 0);
    }
    return lengths;
}

} // namespace platform::ck::pg
