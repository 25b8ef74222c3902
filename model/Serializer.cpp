/*
 * Encodes and decodes fixed-width fields: writes append to m_outputData, and reads consume
 * m_inputData from m_inputOffset. Every integer or length is an 8-byte field whose first four
 * bytes hold a big-endian 32-bit value. take() is the only step that consumes input; when too few
 * bytes remain it sets the sticky failed flag, and readString and readData then move back to the
 * start of the field.
 */
#include "model/Serializer.h"

#include "platform/Utf8.h"

#include <algorithm>

namespace qm {
namespace {

constexpr std::size_t kFieldSize = 8;

} // namespace

void Serializer::setupForWriting()
{
    // Drops any earlier output.
    m_outputData = Bytes();
}

void Serializer::writeInt(std::int64_t value)
{
    // Keeps only the low 32 bits: -1 writes FF FF FF FF and four zeros, which reads back as
    // 4294967295.
    const auto low = static_cast<std::uint32_t>(value);
    const std::uint8_t field[kFieldSize] = {static_cast<std::uint8_t>(low >> 24),
                                            static_cast<std::uint8_t>(low >> 16),
                                            static_cast<std::uint8_t>(low >> 8),
                                            static_cast<std::uint8_t>(low),
                                            0,
                                            0,
                                            0,
                                            0};
    writeBytes(field);
}

void Serializer::writeString(std::optional<std::string_view> text)
{
    if (!text) {
        writeInt(0);
        return;
    }
    // Cut at the first zero byte, and the length counts the terminator: "ab" writes 3, 'a', 'b',
    // 0.
    const std::string_view bytes = text->substr(0, text->find('\0'));
    writeInt(static_cast<std::int64_t>(bytes.size()) + 1);
    writeBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    m_outputData.push_back(0);
}

void Serializer::writeData(std::span<const std::uint8_t> data)
{
    writeInt(static_cast<std::int64_t>(data.size()));
    writeBytes(data);
}

void Serializer::writeBytes(std::span<const std::uint8_t> bytes)
{
    m_outputData.insert(m_outputData.end(), bytes.begin(), bytes.end());
}

void Serializer::setupForReading(Bytes input)
{
    setInputData(std::move(input));
    // Unlike setInputData alone, this starts again at offset 0.
    m_inputOffset = 0;
}

void Serializer::setInputData(std::optional<Bytes> input)
{
    m_inputData = std::move(input);
    m_failed = false;
}

std::size_t Serializer::bytesLeft() const
{
    // A negative or past-the-end offset, as setInputOffset can set, counts as nothing left, so
    // take fails instead of reading outside the buffer.
    if (!m_inputData || m_inputOffset < 0 ||
        static_cast<std::uint64_t>(m_inputOffset) > m_inputData->size())
        return 0;
    return m_inputData->size() - static_cast<std::size_t>(m_inputOffset);
}

std::optional<std::span<const std::uint8_t>> Serializer::take(std::uint64_t count)
{
    if (count > bytesLeft()) {
        m_failed = true;
        return std::nullopt;
    }
    const std::span<const std::uint8_t> bytes(m_inputData->data() + m_inputOffset,
                                              static_cast<std::size_t>(count));
    m_inputOffset += static_cast<std::int64_t>(count);
    return bytes;
}

std::optional<std::uint32_t> Serializer::readField()
{
    const auto field = take(kFieldSize);
    if (!field)
        return std::nullopt;
    const auto& b = *field;
    // Only the first four bytes are used; the last four are skipped without a check.
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

std::int64_t Serializer::readInt()
{
    // A failed read gives 0, which only failed() tells apart from a stored 0.
    return readField().value_or(0);
}

OptString Serializer::readString()
{
    const std::int64_t start = m_inputOffset;
    const auto length = readField();
    // A zero length means an absent string and is not a failure.
    if (!length || *length == 0)
        return std::nullopt;
    const auto field = take(*length);
    if (!field) {
        m_inputOffset = start;
        return std::nullopt;
    }
    // The n bytes are consumed in full, but the text stops at the first zero byte, dropping the
    // terminator and anything after it.
    const auto end = std::find(field->begin(), field->end(), std::uint8_t{0});
    std::string text(field->begin(), end);
    // Invalid UTF-8 consumes the field and yields absent without setting failed.
    if (!platform::isValidUtf8(text))
        return std::nullopt;
    return text;
}

Bytes Serializer::readData()
{
    const std::int64_t start = m_inputOffset;
    const auto length = readField();
    if (!length)
        return {};
    const auto field = take(*length);
    if (!field) {
        m_inputOffset = start;
        return {};
    }
    return Bytes(field->begin(), field->end());
}

} // namespace qm
