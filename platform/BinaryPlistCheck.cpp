/*
 * Checks a binary property list before it is parsed. A single-use Walker does the work:
 * readTrailer() must run first and sets the table fields that every later read depends on. run()
 * then walks the graph depth-first with an explicit stack of (object, depth) pairs. Each visit()
 * takes from one shared byte budget, and each container marks itself in m_containerSeen. The first
 * refusal ends the walk.
 */
#include "platform/BinaryPlistCheck.h"

#include <vector>

namespace platform {
namespace {

// No object may start inside the first eight bytes.
constexpr std::size_t kHeaderSize = 8; // "bplist00"
constexpr std::size_t kTrailerSize = 32;
// Leaves counted once per reference may expand to this many bytes per byte
// of the file, plus a little for tiny files. Lists written by a real writer
// share strings and numbers, never this much.
constexpr std::uint64_t kExpansionFactor = 64;
// The budget is 64 bytes per file byte plus 64 KiB. For a 1,000-byte file that is 64,000 + 65,536
// = 129,536 bytes.
constexpr std::uint64_t kExpansionAllowance = 64 * 1024;

// The high nibble of an object's marker byte.
enum ObjectKind : std::uint8_t {
    kSimple = 0x0,
    kInteger = 0x1,
    kReal = 0x2,
    kDate = 0x3,
    kData = 0x4,
    kAsciiString = 0x5,
    kUtf16String = 0x6,
    kUid = 0x8,
    kArray = 0xA,
    kSet = 0xC,
    kDictionary = 0xD,
};

class Walker {
public:
    Walker(std::span<const std::uint8_t> bytes, int maxDepth)
        : m_bytes(bytes)
        , m_maxDepth(maxDepth)
        , m_budget(kExpansionFactor * bytes.size() + kExpansionAllowance)
    {
    }

    // The stack is LIFO, so children are visited in reverse order; a refusal does not depend on
    // that order.
    std::optional<BinaryPlistRefusal> run()
    {
        if (!readTrailer()) {
            return BinaryPlistRefusal::malformed;
        }
        // The flags are indexed by object number; readTrailer() has already bounded the count by
        // the table's size.
        m_containerSeen.assign(m_objectCount, false);
        std::vector<std::pair<std::uint64_t, int>> pending{{m_topObject, 0}};
        while (!pending.empty()) {
            const auto [object, depth] = pending.back();
            pending.pop_back();
            if (const auto refusal = visit(object, depth, pending)) {
                return refusal;
            }
        }
        return std::nullopt;
    }

private:
    struct Extent {
        std::uint64_t start; // of the payload or the references
        std::uint64_t count; // length, in units or entries
    };

    std::optional<std::uint64_t> readNumber(std::uint64_t at, std::uint64_t size) const
    {
        // at is checked against the size before size - at is computed, so the subtraction cannot
        // wrap.
        if (size > 8 || at > m_bytes.size() || size > m_bytes.size() - at) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (std::uint64_t i = 0; i < size; ++i) {
            // Big-endian: the bytes 01 02 with size 2 read as 258.
            value = (value << 8) | m_bytes[at + i];
        }
        return value;
    }

    bool readTrailer()
    {
        if (m_bytes.size() < kHeaderSize + kTrailerSize) {
            return false;
        }
        const std::uint64_t trailer = m_bytes.size() - kTrailerSize;
        // Trailer layout: byte 6 is the offset size, byte 7 is the reference size, then three
        // 8-byte big-endian numbers (object count, top object, table offset). These reads always
        // succeed because the size check above leaves room for them.
        m_offsetSize = m_bytes[trailer + 6];
        m_referenceSize = m_bytes[trailer + 7];
        const auto objectCount = readNumber(trailer + 8, 8);
        const auto topObject = readNumber(trailer + 16, 8);
        const auto tableOffset = readNumber(trailer + 24, 8);
        // The object count is compared by division, so the table of count × offset size cannot
        // overflow and must end by the trailer.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8 ||
            *tableOffset < kHeaderSize || *tableOffset > trailer ||
            *objectCount > (trailer - *tableOffset) / m_offsetSize || *topObject >= *objectCount) {
            return false;
        }
        m_objectCount = *objectCount;
        m_topObject = *topObject;
        m_tableOffset = *tableOffset;
        return true;
    }

    // The count in a marker's low nibble, or the integer object after it.
    std::optional<Extent> extentAfterMarker(std::uint64_t offset) const
    {
        // The low nibble 0xF means that an integer object follows and holds the length. For
        // example, 5F 10 20 is an ASCII string of 32 units starting at offset + 3.
        const std::uint64_t inlineCount = m_bytes[offset] & 0x0F;
        if (inlineCount != 0x0F) {
            return Extent{offset + 1, inlineCount};
        }
        const auto lengthMarker = readNumber(offset + 1, 1);
        if (!lengthMarker || (*lengthMarker >> 4) != kInteger || (*lengthMarker & 0x0F) > 3) {
            return std::nullopt;
        }
        const std::uint64_t lengthSize = std::uint64_t{1} << (*lengthMarker & 0x0F);
        const auto length = readNumber(offset + 2, lengthSize);
        if (!length) {
            return std::nullopt;
        }
        return Extent{offset + 2 + lengthSize, *length};
    }

    // Whether count units of unitSize bytes from start end before the table.
    bool fitsObjects(std::uint64_t start, std::uint64_t count, std::uint64_t unitSize) const
    {
        // The test divides instead of multiplying, so count × unitSize cannot overflow. unitSize
        // is 1, 2 or the reference size, which is never zero. Payloads may not run into the offset
        // table.
        return start <= m_tableOffset && count <= (m_tableOffset - start) / unitSize;
    }

    bool spend(std::uint64_t bytes)
    {
        if (bytes > m_budget) {
            return false;
        }
        m_budget -= bytes;
        return true;
    }

    std::optional<BinaryPlistRefusal> visit(std::uint64_t object, int depth,
                                            std::vector<std::pair<std::uint64_t, int>>& pending)
    {
        // Depth is checked before anything is read, so an over-deep reference is refused even when
        // it is malformed.
        if (depth > m_maxDepth) {
            return BinaryPlistRefusal::tooDeep;
        }
        // object is below m_objectCount: the top object is checked in readTrailer() and every
        // reference in container(). So this table read stays inside the table.
        const auto offset = readNumber(m_tableOffset + object * m_offsetSize, m_offsetSize);
        if (!offset || *offset < kHeaderSize || *offset >= m_tableOffset) {
            return BinaryPlistRefusal::malformed;
        }
        const std::uint8_t marker = m_bytes[*offset];
        const std::uint8_t kind = marker >> 4;
        // Every node costs a little, whatever it holds.
        if (!spend(8)) {
            return BinaryPlistRefusal::tooLarge;
        }
        switch (kind) {
        case kSimple:
            return std::nullopt;
        case kInteger:
        case kReal:
            // The payload is 2^nibble bytes; a nibble up to 15 gives up to 32,768 bytes, and
            // leaf() refuses what does not fit.
            return leaf(*offset + 1, std::uint64_t{1} << (marker & 0x0F), 1);
        case kDate:
            return leaf(*offset + 1, 8, 1);
        case kUid:
            // A UID holds nibble + 1 bytes.
            return leaf(*offset + 1, (marker & 0x0F) + 1u, 1);
        case kData:
        case kAsciiString:
        case kUtf16String: {
            const auto extent = extentAfterMarker(*offset);
            const std::uint64_t unitSize = kind == kUtf16String ? 2 : 1;
            if (!extent) {
                return BinaryPlistRefusal::malformed;
            }
            if (const auto refusal = leaf(extent->start, extent->count, unitSize)) {
                return refusal;
            }
            // Only strings are scanned for a zero unit; data may hold zero bytes.
            if (kind != kData && hasZeroUnit(*extent, unitSize)) {
                return BinaryPlistRefusal::zeroCharacter;
            }
            return std::nullopt;
        }
        case kArray:
        case kSet:
        case kDictionary:
            // A dictionary lists all key references and then all value references, so it has two
            // per entry.
            return container(object, *offset, kind == kDictionary ? 2 : 1, depth, pending);
        default:
            return std::nullopt; // unknown kinds are the parser's to refuse
        }
    }

    std::optional<BinaryPlistRefusal> leaf(std::uint64_t start, std::uint64_t count,
                                           std::uint64_t unitSize)
    {
        if (!fitsObjects(start, count, unitSize)) {
            return BinaryPlistRefusal::malformed;
        }
        // fitsObjects() has bounded count × unitSize by the table offset, so the product cannot
        // overflow.
        if (!spend(count * unitSize)) {
            return BinaryPlistRefusal::tooLarge;
        }
        return std::nullopt;
    }

    bool hasZeroUnit(const Extent& extent, std::uint64_t unitSize) const
    {
        for (std::uint64_t i = 0; i < extent.count; ++i) {
            // The dereference holds because leaf() has already confirmed that the whole extent
            // lies before the table.
            if (*readNumber(extent.start + i * unitSize, unitSize) == 0) {
                return true;
            }
        }
        return false;
    }

    std::optional<BinaryPlistRefusal> container(std::uint64_t object, std::uint64_t offset,
                                                std::uint64_t referencesPerEntry, int depth,
                                                std::vector<std::pair<std::uint64_t, int>>& pending)
    {
        // Marking goes by object number, so a second reference to a container refuses, whether it
        // comes from a sibling or from a cycle. Leaves may be shared. Each container pushes its
        // references only once.
        if (m_containerSeen[object]) {
            return BinaryPlistRefusal::sharedContainer;
        }
        m_containerSeen[object] = true;
        const auto extent = extentAfterMarker(offset);
        // Each reference takes at least a byte: the count cannot overflow below.
        if (!extent || extent->count > m_tableOffset ||
            !fitsObjects(extent->start, extent->count * referencesPerEntry, m_referenceSize)) {
            return BinaryPlistRefusal::malformed;
        }
        const std::uint64_t references = extent->count * referencesPerEntry;
        for (std::uint64_t i = 0; i < references; ++i) {
            const auto reference =
                *readNumber(extent->start + i * m_referenceSize, m_referenceSize);
            // This keeps the offset-table read in the reference's later visit in range.
            if (reference >= m_objectCount) {
                return BinaryPlistRefusal::malformed;
            }
            pending.emplace_back(reference, depth + 1);
        }
        return std::nullopt;
    }

    std::span<const std::uint8_t> m_bytes;
    const int m_maxDepth;
    std::uint64_t m_budget;
    std::uint64_t m_offsetSize = 0;
    std::uint64_t m_referenceSize = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_topObject = 0;
    std::uint64_t m_tableOffset = 0;
    std::vector<bool> m_containerSeen;
};

} // namespace

std::string_view refusalMessage(BinaryPlistRefusal refusal)
{
    switch (refusal) {
    case BinaryPlistRefusal::malformed:
        return "malformed binary property list";
    case BinaryPlistRefusal::tooDeep:
        return "property list nested too deeply";
    case BinaryPlistRefusal::sharedContainer:
        return "property list container referenced more than once";
    case BinaryPlistRefusal::tooLarge:
        return "property list expands out of proportion to its size";
    case BinaryPlistRefusal::zeroCharacter:
        return "property list string with a zero character";
    }
    // Reached only for a value outside the named enumerators.
    return "invalid property list";
}

std::optional<BinaryPlistRefusal> checkBinaryPlist(std::span<const std::uint8_t> bytes,
                                                   int maxDepth)
{
    // Every call uses a fresh Walker, so no budget or marks carry over between lists.
    return Walker(bytes, maxDepth).run();
}

} // namespace platform
