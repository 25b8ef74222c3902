#pragma once

#include "platform/PlistValue.h"
#include "platform/xpc/Message.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The byte forms shared by messages and archived objects (internal to the
// connection). Counts and lengths are unsigned LEB128, integers zigzag LEB128,
// both in their shortest form; doubles are their IEEE 754 bits, big-endian.
namespace platform::xpc::wire {

// Tags of values (1-7) and of the fields of archived objects (1-4, 8-11).
enum class Tag : std::uint8_t {
    nil = 0,
    falseValue = 1,
    trueValue = 2,
    integer = 3,
    string = 4,
    array = 5,
    object = 6,
    fileHandle = 7,
    real = 8,
    data = 9,
    fieldArray = 10,
    dictionary = 11,
};

inline constexpr std::string_view kClassKey = "$class";

// Appends; fails for good on what cannot be carried.
class Writer {
public:
    bool failed() const { return m_failed; }
    std::size_t size() const { return m_bytes.size(); }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

    void fail() { m_failed = true; }
    void reserve(std::size_t size) { m_bytes.reserve(size); }
    void tag(Tag value) { m_bytes.push_back(static_cast<std::uint8_t>(value)); }
    void byte(std::uint8_t value) { m_bytes.push_back(value); }
    void unsignedNumber(std::uint64_t value);
    void signedNumber(std::int64_t value);
    void bits(std::uint64_t value);
    // A length, then the bytes; text must be UTF-8.
    void text(std::string_view value);
    void bytes(std::span<const std::uint8_t> value);
    void raw(std::span<const std::uint8_t> value);

private:
    std::vector<std::uint8_t> m_bytes;
    bool m_failed = false;
};

// Reads; any shortfall or malformed number fails for good.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_position == m_bytes.size(); }
    std::size_t position() const { return m_position; }
    std::span<const std::uint8_t> bytesBetween(std::size_t start, std::size_t end) const
    {
        return m_bytes.subspan(start, end - start);
    }
    void fail() { m_failed = true; }

    Tag tag();
    std::uint64_t unsignedNumber();
    std::int64_t signedNumber();
    std::uint64_t bits();
    // A count of elements, each at least one byte: more than are left fails.
    std::size_t count();
    std::span<const std::uint8_t> bytes();
    std::string_view text();

private:
    std::span<const std::uint8_t> take(std::size_t size);

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    bool m_failed = false;
};

// The fields of an archived object at `depth`: a count, then each key and
// field; "$class" is left out, other keys beginning with "$" fail, as do null
// values and nesting too deep.
void writeFields(Writer& out, const PlistDictionary& fields, std::size_t depth);
// Checks fields written by writeFields (each key once) and moves past them.
void skipFields(Reader& in, std::size_t depth);
// The fields, "$class" first with the class name; nothing when malformed.
std::optional<PlistDictionary> readFields(std::span<const std::uint8_t> bytes,
                                          std::string_view className);

} // namespace platform::xpc::wire
