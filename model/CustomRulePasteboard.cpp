/*
 * Packs custom rules into one binary property list for the pasteboard and reads them back. Writing
 * puts each rule's pasteboard archive into an array; too many rules, or any rule that cannot be
 * archived, gives no payload at all. Reading checks the declared array count in the raw bytes,
 * then parses. It keeps only items that decode as one rule with a known action and a filter that
 * passes the regular-expression check; other items are dropped one by one.
 */
#include "model/CustomRulePasteboard.h"

#include "model/TextChecks.h"
#include "platform/Log.h"

namespace qm {
namespace {

// A filter of exactly this text passes filterCompiles without the expression check.
constexpr std::string_view kAnyURL = ".*";

// A big-endian unsigned number of `width` bytes at `offset`; none past the end.
std::optional<std::uint64_t> bigEndian(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                                       std::uint64_t width)
{
    // The width is capped at 8 so the value fits in 64 bits. The offset is tested before size -
    // offset, so the subtraction cannot wrap. Example: width 2 at offset 2 gives bytes[2] << 8 |
    // bytes[3].
    if (width == 0 || width > 8 || offset > bytes.size() || bytes.size() - offset < width) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < width; ++i) {
        value = (value << 8) | bytes[offset + i];
    }
    return value;
}

// The element count that a binary property list declares for its top array,
// read from its trailer and the array's marker alone, so a long list is
// refused before it is parsed; none when the top object is no array or the
// list is malformed (the parser then refuses it).
std::optional<std::uint64_t> declaredTopArrayCount(std::span<const std::uint8_t> bytes)
{
    // In the binary property list format, the last 32 bytes are the trailer. Byte 6 is the width
    // of each offset-table entry, the eight bytes at 16 hold the top object's index, and those at
    // 24 the offset table's start.
    constexpr std::size_t kTrailerSize = 32;
    if (bytes.size() < kTrailerSize) {
        return std::nullopt;
    }
    const std::uint64_t trailer = bytes.size() - kTrailerSize;
    const std::uint64_t offsetSize = bytes[trailer + 6];
    const auto topObject = bigEndian(bytes, trailer + 16, 8);
    const auto offsetTable = bigEndian(bytes, trailer + 24, 8);
    if (!topObject || !offsetTable || offsetSize == 0 || *topObject > bytes.size() ||
        *offsetTable > bytes.size()) {
        return std::nullopt;
    }
    // The top object's entry sits at table start + index × width, and its value is the object's
    // byte offset; bigEndian refuses any read past the end.
    const auto topOffset = bigEndian(bytes, *offsetTable + *topObject * offsetSize, offsetSize);
    const auto marker = topOffset ? bigEndian(bytes, *topOffset, 1) : std::nullopt;
    // A high nibble of 0xA marks an array, and a low nibble below 15 is its count. Example: marker
    // 0xA3 is an array of three.
    if (!marker || (*marker >> 4) != 0xA) {
        return std::nullopt;
    }
    if ((*marker & 0xF) != 0xF) {
        return *marker & 0xF;
    }
    // A low nibble of 15 means an integer object with the count follows: marker 0x1n, then 2^n
    // bytes. Example: 0x11, 0x01, 0x2C gives 300; widths above 8 give nothing.
    const auto countMarker = bigEndian(bytes, *topOffset + 1, 1);
    if (!countMarker || (*countMarker >> 4) != 0x1) {
        return std::nullopt;
    }
    return bigEndian(bytes, *topOffset + 2, std::uint64_t{1} << (*countMarker & 0xF));
}

bool filterCompiles(const CustomRule& rule)
{
    const auto& filter = rule.filter();
    // Any other filter passes only when checkInvalidRegularExpression returns false.
    return !filter || filter->empty() || *filter == kAnyURL ||
           !checkInvalidRegularExpression(*filter);
}

std::optional<CustomRule> pastedRule(const platform::PlistValue& item)
{
    const auto* archive = item.get<platform::PlistData>();
    if (!archive) {
        return std::nullopt;
    }
    auto rule = CustomRule::initWithPasteboardPropertyList(*archive, CustomRule::kPasteboardType);
    // A rule with an unknown action is dropped silently, while a bad filter is logged.
    if (!rule || !isKnownAction(rule->action())) {
        return std::nullopt;
    }
    if (!filterCompiles(*rule)) {
        platform::generalLog().error("A pasted custom rule's filter does not compile; left out");
        return std::nullopt;
    }
    return rule;
}

} // namespace

std::optional<platform::PlistData>
customRulesPasteboardData(const std::vector<CustomRulePtr>& customRules)
{
    // Checked before archiving, so an oversized selection gives no payload at all rather than a
    // truncated one.
    if (customRules.size() > kMaxPasteboardCustomRules) {
        return std::nullopt;
    }
    platform::PlistArray items;
    items.reserve(customRules.size());
    for (const auto& rule : customRules) {
        auto archive = rule->pasteboardPropertyListForType(CustomRule::kPasteboardType);
        if (!archive) {
            return std::nullopt;
        }
        items.emplace_back(std::move(*archive));
    }
    return platform::PlistValue(std::move(items)).toBinary();
}

std::vector<CustomRulePtr> customRulesFromPasteboardData(std::span<const std::uint8_t> payload)
{
    const auto declared = declaredTopArrayCount(payload);
    // Refused before parsing, so an oversized list is never built; when the count cannot be read
    // here, the size check after parsing still applies.
    if (declared && *declared > kMaxPasteboardCustomRules) {
        return {};
    }
    const auto decoded = platform::PlistValue::fromBinary(payload);
    const auto* items = decoded ? decoded->get<platform::PlistArray>() : nullptr;
    if (!items || items->size() > kMaxPasteboardCustomRules) {
        return {};
    }
    std::vector<CustomRulePtr> rules;
    for (const auto& item : *items) {
        // Failing items are skipped one by one, so the result may be shorter than the array, or
        // empty.
        if (auto rule = pastedRule(item)) {
            rules.push_back(std::make_shared<CustomRule>(std::move(*rule)));
        }
    }
    return rules;
}

} // namespace qm
