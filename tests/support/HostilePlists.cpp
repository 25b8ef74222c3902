/*
 * Builds binary property lists as byte vectors. Each public function starts from the top
 * dictionary and its "payload" key, then pushes its own arrays and leaf onto a list of objects.
 * binaryPlist lays that list out with the header, an offset table and a trailer. Objects refer to
 * each other by their index in the list, so each array names the index of the object pushed right
 * after it.
 */
#include "support/HostilePlists.h"

#include <string_view>

namespace qm::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Offsets and references are four bytes wide: room for any list built here.
constexpr std::size_t kWidth = 4;

// Writes the low `size` bytes of value, most significant first, dropping any higher bytes; e.g.
// 0x0102 with size 4 gives 00 00 01 02.
void appendNumber(Bytes& out, std::uint64_t value, std::size_t size)
{
    for (std::size_t i = size; i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A marker with its count: in the low nibble, or as an integer object after it.
Bytes marker(std::uint8_t kind, std::size_t count)
{
    // Counts 0 to 14 fit the nibble; e.g. kind 0xA with count 3 is the single byte 0xA3. Counts of
    // 15 or more put 0x0F in the nibble, then an integer marker 0x13 and the count in eight bytes.
    if (count < 0x0F) {
        return {static_cast<std::uint8_t>(kind << 4 | count)};
    }
    Bytes out{static_cast<std::uint8_t>(kind << 4 | 0x0F), 0x13};
    appendNumber(out, count, 8);
    return out;
}

// An array marker, then each reference as a four-byte object index.
Bytes array(const std::vector<std::uint64_t>& references)
{
    auto out = marker(0xA, references.size());
    for (const auto reference : references) {
        appendNumber(out, reference, kWidth);
    }
    return out;
}

// Object 0 is the top dictionary {"payload": object 2}; object 1 its key.
std::vector<Bytes> payloadHead()
{
    // One key/value pair, key reference 1 then value reference 2, so whatever the caller pushes
    // third becomes the payload.
    Bytes dictionary = marker(0xD, 1);
    appendNumber(dictionary, 1, kWidth);
    appendNumber(dictionary, 2, kWidth);
    // String marker of kind 5 with length 7, then the seven ASCII bytes.
    Bytes key = marker(0x5, 7);
    for (const char c : std::string_view("payload")) {
        key.push_back(static_cast<std::uint8_t>(c));
    }
    return {dictionary, key};
}

Bytes binaryPlist(const std::vector<Bytes>& objects)
{
    // Each object's start is recorded as it is appended, for the offset table that follows them.
    Bytes out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const std::uint64_t tableOffset = out.size();
    for (const auto offset : offsets) {
        appendNumber(out, offset, kWidth);
    }
    // Trailer: six unused bytes, the two widths, then three eight-byte fields: the object count,
    // top object index 0 and where the offset table starts.
    out.insert(out.end(), 6, 0);
    out.push_back(kWidth); // offset size
    out.push_back(kWidth); // reference size
    appendNumber(out, objects.size(), 8);
    appendNumber(out, 0, 8); // top object
    appendNumber(out, tableOffset, 8);
    return out;
}

const Bytes kIntegerOne{0x10, 0x01};

} // namespace

std::vector<std::uint8_t> deeplyNestedPlist(std::size_t levels)
{
    auto objects = payloadHead();
    for (std::size_t i = 0; i < levels; ++i) {
        // objects.size() is already 2 + i, so this array sits at index 2 + i and refers to 3 + i,
        // the next one pushed; for levels 2 the list is dict, key, [3], [4], 1.
        objects.push_back(array({objects.size() + 1}));
    }
    objects.push_back(kIntegerOne);
    return binaryPlist(objects);
}

std::vector<std::uint8_t> selfMultiplyingPlist(std::size_t levels)
{
    auto objects = payloadHead();
    for (std::size_t i = 0; i < levels; ++i) {
        const std::uint64_t next = objects.size() + 1;
        // Both references name the same next object, so a reader that expands references rather
        // than sharing them builds 2^levels copies of the leaf.
        objects.push_back(array({next, next}));
    }
    objects.push_back(kIntegerOne);
    return binaryPlist(objects);
}

std::vector<std::uint8_t> repeatedLeafPlist(std::size_t leafSize, std::size_t references)
{
    auto objects = payloadHead();
    // This array is index 2; every reference names index 3, the data object pushed next.
    objects.push_back(array(std::vector<std::uint64_t>(references, 3)));
    // Data marker of kind 4, followed by leafSize copies of one byte.
    Bytes data = marker(0x4, leafSize);
    data.resize(data.size() + leafSize, 0x5A);
    objects.push_back(data);
    return binaryPlist(objects);
}

} // namespace qm::test
