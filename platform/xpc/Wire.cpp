/*
 * Implements the byte-level Writer and Reader and the encoding of an archived object's fields, a
 * property-list dictionary, into the wire layout. Writing walks the dictionary recursively through
 * writeEntries and writeField with a depth bound. FieldReader parses the same grammar back: it
 * builds values for readFields, or only checks and advances for skipFields. Errors on both sides
 * set a failed flag instead of returning early. Once the Reader has failed, each read yields zero
 * or empty, so loops end and callers check failure once at the end.
 */
#include "platform/xpc/Wire.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <bit>

namespace platform::xpc::wire {
namespace {

constexpr std::uint8_t kMoreBit = 0x80;
constexpr std::uint8_t kDigitBits = 0x7f;
// A 64-bit value needs at most ten 7-bit digits, the tenth holding only bit 63.
constexpr int kMaxNumberBytes = 10;
// Below this many keys, duplicates are looked for pairwise; above, by sorting.
constexpr std::size_t kFewKeys = 32;

// Keys starting with "$" are reserved in an archive's top-level fields, where "$class" travels
// separately. They are refused both when writing and when reading.
bool isReservedKey(std::string_view key)
{
    return key.starts_with('$');
}

void writeField(Writer& out, const PlistValue& field, std::size_t depth);

// The count comes first and leaves out "$class" when `archive` is set, since the class name is
// sent beside the fields. For example, {"$class": "Point", "x": 1} writes a count of 1 and then
// only "x". The entries themselves sit at depth + 1.
void writeEntries(Writer& out, const PlistDictionary& entries, std::size_t depth, bool archive)
{
    std::size_t count = 0;
    for (const auto& entry : entries) {
        count += archive && entry.first == kClassKey ? 0 : 1;
    }
    out.unsignedNumber(count);
    for (const auto& entry : entries) {
        if (archive && entry.first == kClassKey) {
            continue;
        }
        // The writer is marked failed but keeps writing; the caller checks failure after the whole
        // walk.
        if (archive && isReservedKey(entry.first)) {
            out.fail();
        }
        out.text(entry.first);
        writeField(out, entry.second, depth + 1);
    }
}

void writeField(Writer& out, const PlistValue& field, std::size_t depth)
{
    // The top-level fields dictionary is depth 0, so values may sit at depths 1 through
    // kMaxNesting.
    if (depth > kMaxNesting) {
        out.fail();
        return;
    }
    if (const auto* boolean = field.get<bool>()) {
        out.tag(*boolean ? Tag::trueValue : Tag::falseValue);
    } else if (const auto* integer = field.get<std::int64_t>()) {
        out.tag(Tag::integer);
        out.signedNumber(*integer);
    } else if (const auto* real = field.get<double>()) {
        out.tag(Tag::real);
        // A double is sent as its raw bits, so -0.0 and NaN payloads survive unchanged.
        out.bits(std::bit_cast<std::uint64_t>(*real));
    } else if (const auto* string = field.get<std::string>()) {
        out.tag(Tag::string);
        out.text(*string);
    } else if (const auto* data = field.get<PlistData>()) {
        out.tag(Tag::data);
        out.bytes(*data);
    } else if (const auto* array = field.get<PlistArray>()) {
        out.tag(Tag::fieldArray);
        out.unsignedNumber(array->size());
        for (const auto& element : *array) {
            writeField(out, element, depth + 1);
        }
    } else if (const auto* dictionary = field.get<PlistDictionary>()) {
        out.tag(Tag::dictionary);
        // Nested dictionaries pass `archive` as false, so their keys may start with "$" and none
        // is skipped.
        writeEntries(out, *dictionary, depth, false);
    } else {
        out.fail(); // null: property lists have no such value
    }
}

// Reads fields, building them only when `build` is set.
class FieldReader {
public:
    FieldReader(Reader& in, bool build)
        : m_in(in)
        , m_build(build)
    {
    }

    // Keys are kept as views into the input, only for the duplicate check.
    std::vector<PlistDictionary::Entry> entries(std::size_t depth, bool archive)
    {
        std::vector<PlistDictionary::Entry> entries;
        std::vector<std::string_view> keys;
        const auto count = m_in.count();
        // A count from outside sizes nothing beyond what an archive needs.
        keys.reserve(std::min(count, kFewKeys));
        if (m_build) {
            entries.reserve(std::min(count, kFewKeys));
        }
        // The loop stops at the first failure. count() has already bounded `count` by the bytes
        // left.
        for (std::size_t index = 0; index < count && !m_in.failed(); ++index) {
            const auto key = m_in.text();
            // The failure is only marked here; the reads that follow return empty, and the loop
            // ends.
            if (archive && isReservedKey(key)) {
                m_in.fail();
            }
            keys.push_back(key);
            auto element = field(depth + 1);
            if (m_build) {
                entries.emplace_back(std::string(key), std::move(element));
            }
        }
        // Duplicates are refused even when only skipping, so skipFields and readFields accept the
        // same wire forms.
        if (hasDuplicate(keys)) {
            m_in.fail();
        }
        return entries;
    }

private:
    PlistValue field(std::size_t depth)
    {
        // Past the depth limit the reader fails and the field reads as nil, without reading a tag.
        if (depth > kMaxNesting) {
            m_in.fail();
        }
        if (m_in.failed()) {
            return PlistValue();
        }
        switch (m_in.tag()) {
        case Tag::falseValue:
            return PlistValue(false);
        case Tag::trueValue:
            return PlistValue(true);
        case Tag::integer:
            return PlistValue(m_in.signedNumber());
        case Tag::real:
            return PlistValue(std::bit_cast<double>(m_in.bits()));
        case Tag::string: {
            const auto text = m_in.text();
            // When not building, the string is still read and checked as UTF-8 but not copied.
            return m_build ? PlistValue(text) : PlistValue();
        }
        case Tag::data: {
            const auto bytes = m_in.bytes();
            return m_build ? PlistValue(PlistData(bytes.begin(), bytes.end())) : PlistValue();
        }
        case Tag::fieldArray: {
            PlistArray array;
            const auto count = m_in.count();
            for (std::size_t index = 0; index < count && !m_in.failed(); ++index) {
                auto element = field(depth + 1);
                if (m_build) {
                    array.push_back(std::move(element));
                }
            }
            // When not building, the array is returned empty after its elements have been checked.
            return PlistValue(std::move(array));
        }
        case Tag::dictionary:
            return PlistValue(PlistDictionary(entries(depth, false)));
        // Any other tag is refused, including the nil that tag() gives on short input and the
        // message-only tags 5 to 7.
        default:
            m_in.fail();
            return PlistValue();
        }
    }

    // Up to kFewKeys keys, each key is compared with those before it; for a, b, a, index 2 finds
    // "a" at 0. Above that, the keys are sorted in place and adjacent ones compared.
    static bool hasDuplicate(std::vector<std::string_view>& keys)
    {
        if (keys.size() <= kFewKeys) {
            for (std::size_t index = 1; index < keys.size(); ++index) {
                if (std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(index),
                              keys[index]) != keys.begin() + static_cast<std::ptrdiff_t>(index)) {
                    return true;
                }
            }
            return false;
        }
        std::sort(keys.begin(), keys.end());
        return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
    }

    Reader& m_in;
    const bool m_build;
};

} // namespace

// Seven bits at a time, lowest first, with the high bit set on each byte but the last. For
// example, 300 becomes 0xAC 0x02.
void Writer::unsignedNumber(std::uint64_t value)
{
    while (value >= kMoreBit) {
        byte(static_cast<std::uint8_t>(value | kMoreBit));
        value >>= 7;
    }
    byte(static_cast<std::uint8_t>(value));
}

void Writer::signedNumber(std::int64_t value)
{
    const auto bitsOf = static_cast<std::uint64_t>(value);
    // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3. The shift is done on the unsigned bits to avoid
    // signed overflow.
    unsignedNumber((bitsOf << 1) ^ (value < 0 ? ~std::uint64_t{0} : 0));
}

void Writer::bits(std::uint64_t value)
{
    // Eight bytes, most significant first.
    for (int shift = 56; shift >= 0; shift -= 8) {
        byte(static_cast<std::uint8_t>(value >> shift));
    }
}

void Writer::text(std::string_view value)
{
    if (!isValidUtf8(value)) {
        fail();
        return;
    }
    bytes({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
}

void Writer::bytes(std::span<const std::uint8_t> value)
{
    unsignedNumber(value.size());
    raw(value);
}

void Writer::raw(std::span<const std::uint8_t> value)
{
    // A write that would take the message past kMaxMessageSize fails and appends nothing.
    if (m_bytes.size() + value.size() > kMaxMessageSize) {
        fail();
        return;
    }
    m_bytes.insert(m_bytes.end(), value.begin(), value.end());
}

std::span<const std::uint8_t> Reader::take(std::size_t size)
{
    // Comparing against the bytes left, rather than adding to m_position, cannot overflow. A
    // failed reader takes nothing more.
    if (m_failed || size > m_bytes.size() - m_position) {
        fail();
        return {};
    }
    const auto taken = m_bytes.subspan(m_position, size);
    m_position += size;
    return taken;
}

Tag Reader::tag()
{
    const auto taken = take(1);
    // Short input gives nil, which field() refuses.
    return taken.empty() ? Tag::nil : static_cast<Tag>(taken[0]);
}

std::uint64_t Reader::unsignedNumber()
{
    std::uint64_t value = 0;
    for (int index = 0; index < kMaxNumberBytes; ++index) {
        const auto taken = take(1);
        if (taken.empty()) {
            return 0;
        }
        const auto digit = static_cast<std::uint64_t>(taken[0] & kDigitBits);
        // The tenth byte holds one bit; a zero last byte after others is
        // not the shortest form.
        if ((index == kMaxNumberBytes - 1 && taken[0] > 1) || (index > 0 && taken[0] == 0)) {
            fail();
            return 0;
        }
        value |= digit << (7 * index);
        if ((taken[0] & kMoreBit) == 0) {
            return value;
        }
    }
    fail();
    return 0;
}

std::int64_t Reader::signedNumber()
{
    const auto zigzag = unsignedNumber();
    // ~(zigzag & 1) + 1 is zero for even values and all ones for odd ones, so 3 decodes to 1 ^ ~0,
    // which is -2.
    return static_cast<std::int64_t>((zigzag >> 1) ^ (~(zigzag & 1) + 1));
}

std::uint64_t Reader::bits()
{
    std::uint64_t value = 0;
    for (const auto byte : take(8)) {
        value = (value << 8) | byte;
    }
    return value;
}

std::size_t Reader::count()
{
    const auto value = unsignedNumber();
    // Each counted element or byte takes at least one byte, so a count above the bytes left cannot
    // be valid. A count of 1000 with 5 bytes left fails at once, before any reserve or loop.
    if (value > m_bytes.size() - m_position) {
        fail();
        return 0;
    }
    return static_cast<std::size_t>(value);
}

std::span<const std::uint8_t> Reader::bytes()
{
    return take(count());
}

std::string_view Reader::text()
{
    // The returned view points into the input and is returned even when it failed the UTF-8 check.
    const auto taken = bytes();
    const std::string_view value(reinterpret_cast<const char*>(taken.data()), taken.size());
    if (!isValidUtf8(value)) {
        fail();
    }
    return value;
}

void writeFields(Writer& out, const PlistDictionary& fields, std::size_t depth)
{
    writeEntries(out, fields, depth, true);
}

void skipFields(Reader& in, std::size_t depth)
{
    // Checks and advances past an archive's fields without building them; `depth` is the caller's.
    FieldReader(in, false).entries(depth, true);
}

std::optional<PlistDictionary> readFields(std::span<const std::uint8_t> bytes,
                                          std::string_view className)
{
    Reader in(bytes);
    auto entries = FieldReader(in, true).entries(0, true);
    // The fields must fill the bytes exactly; anything after them is refused.
    if (in.failed() || !in.atEnd()) {
        return std::nullopt;
    }
    // Keys are known to be unique: small archives are filled one by one,
    // which is cheaper than the dictionary's own check for repeats.
    PlistDictionary fields;
    fields.reserve(entries.size() + 1);
    fields.set(kClassKey, PlistValue(className));
    // With more than kFewKeys keys, "$class" is put before the entries and the dictionary is built
    // from the whole vector. For example, 40 fields give 41 entries.
    if (entries.size() > kFewKeys) {
        entries.insert(entries.begin(), PlistDictionary::Entry(kClassKey, PlistValue(className)));
        return PlistDictionary(std::move(entries));
    }
    for (auto& [key, value] : entries) {
        fields.set(key, std::move(value));
    }
    return fields;
}

} // namespace platform::xpc::wire
