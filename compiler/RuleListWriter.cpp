#include "compiler/RuleListWriter.h"

#include "model/SWGlobals.h"
#include "platform/Bundle.h"
#include "platform/System.h"
#include "storage/EmptyRuleList.h"
#include "storage/ProfileRuleListFile.h"
#include "storage/SWFileHandler.h"
#include "storage/SWProfileDatabase.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qm {
namespace {

using nlohmann::json;

// The lists are walked in this order: blocking first, then hiding, the allow
// rules after what they allow, and the upgrades to HTTPS last.
constexpr std::array kWalkOrder{
    BlockerAction::blockWebsites,  BlockerAction::blockContent,  BlockerAction::stripCookies,
    BlockerAction::hideContent,    BlockerAction::allowWebsites, BlockerAction::allowContent,
    BlockerAction::secureWebsites, BlockerAction::secureContent,
};

constexpr std::size_t kRulesLimit = 150'000;
constexpr std::size_t kRulesLimitBefore11_5 = 50'000;
// The list's text goes out in pieces of about this size, so that only one
// piece is held at a time.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

// The one rule of the empty list.
json placeholderRule()
{
    return json::parse(kEmptyRuleList).at(0);
}

// Where a list's text goes, piece by piece, in order.
using TextSink = std::function<void(std::string_view)>;

// A rule list as compact UTF-8 JSON, made one rule at a time and handed to
// the sink in pieces; text that is not valid UTF-8 gets U+FFFD in its place.
class RuleListText {
public:
    explicit RuleListText(TextSink sink)
        : m_sink(std::move(sink))
    {
        m_piece.reserve(kPieceSize + kPieceSize / 4);
    }

    void append(const ProfileRuleView& rule)
    {
        m_piece += m_count++ == 0 ? '[' : ',';
        m_writer.append(m_piece, rule);
        if (m_piece.size() >= kPieceSize) {
            handOver();
        }
    }

    // Closes the list, which gets the placeholder when it has no rule.
    void finish()
    {
        if (m_count == 0) {
            m_piece += '[';
            m_piece += placeholderRule().dump();
        }
        m_piece += ']';
        handOver();
    }

    // The rules appended; the placeholder does not count.
    std::size_t count() const { return m_count; }

private:
    void handOver()
    {
        m_sink(m_piece);
        m_piece.clear();
    }

    TextSink m_sink;
    std::string m_piece;
    SafariRuleWriter m_writer;
    std::size_t m_count = 0;
};

// The identity keys met in one walk, in an open-addressing table of their
// hashes: a lookup mostly reads one slot. Their text is kept in large blocks
// rather than one string each.
class IdentityKeys {
public:
    explicit IdentityKeys(std::size_t expected)
        : m_slots(slotCountFor(expected))
    {
    }

    // Whether the key is met for the first time; it is recorded.
    bool insert(std::string_view key)
    {
        const std::uint64_t hash = std::hash<std::string_view>{}(key);
        Slot* slot = find(hash, key);
        if (slot->data) {
            return false;
        }
        const auto kept = keep(key);
        *slot = {static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(kept.size()),
                 kept.data()};
        if (++m_count * 4 > m_slots.size() * 3) {
            grow();
        }
        return true;
    }

private:
    struct Slot {
        std::uint32_t hash = 0; // the hash's high half; its low bits give the place
        std::uint32_t size = 0;
        const char* data = nullptr; // none: the slot is free
    };
    static constexpr std::size_t kBlockSize = 1 << 20;

    // At most two thirds full with the expected keys.
    static std::size_t slotCountFor(std::size_t keys)
    {
        return std::bit_ceil(std::max<std::size_t>(16, keys + keys / 2));
    }

    // The key's slot, or the free slot where it goes.
    Slot* find(std::uint64_t hash, std::string_view key)
    {
        const auto high = static_cast<std::uint32_t>(hash >> 32);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t place = hash & mask;; place = (place + 1) & mask) {
            Slot& slot = m_slots[place];
            if (!slot.data ||
                (slot.hash == high && std::string_view(slot.data, slot.size) == key)) {
                return &slot;
            }
        }
    }

    void grow()
    {
        std::vector<Slot> old(slotCountFor(m_count * 2));
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (slot.data) {
                const std::string_view key(slot.data, slot.size);
                *find(std::hash<std::string_view>{}(key), key) = slot;
            }
        }
    }

    std::string_view keep(std::string_view key)
    {
        if (m_blocks.empty() || m_blockSize - m_used < key.size()) {
            m_blockSize = std::max(kBlockSize, key.size());
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(m_blockSize));
            m_used = 0;
        }
        char* start = m_blocks.back().get() + m_used;
        std::copy(key.begin(), key.end(), start);
        m_used += key.size();
        return {start, key.size()};
    }

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockSize = 0;
    std::size_t m_used = 0;
};

// The first rule of each identity key, in walk order, at most `limit` of
// them, written to the sink; a rule past the limit still takes its key. How
// many rules the list holds; nothing, with nothing given to the sink, when
// the store cannot be read.
std::optional<std::size_t> walkRuleList(SWProfileDatabase& profileDatabase, std::size_t limit,
                                        TextSink sink)
{
    // Also the first read: a store that cannot be read fails here, once.
    const auto stored = profileDatabase.getProfileRulesCount();
    if (!stored) {
        return std::nullopt;
    }
    const auto rows = static_cast<std::size_t>(std::max<std::int64_t>(0, *stored));
    RuleListText list(std::move(sink));
    IdentityKeys keys(rows);
    std::string key;
    const bool read = profileDatabase.visitProfileRulesByActions(
        kWalkOrder,
        [&](const ProfileRuleView& rule) {
            key.clear();
            appendIdentityKey(key, rule);
            if (keys.insert(key) && list.count() < limit) {
                list.append(rule);
            }
        },
        rows);
    if (!read) {
        return std::nullopt;
    }
    list.finish();
    return list.count();
}

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

platform::Error ruleListError(RuleListError error)
{
    const auto message = error == RuleListError::notMade ? "The rule list could not be made."
                                                         : "The rule list could not be saved.";
    return {std::string(kRuleListErrorDomain), static_cast<long>(error), message};
}

std::size_t RuleListWriter::blockerRulesLimit()
{
    return platform::isOperatingSystemAtLeastVersion(platform::kMacOS11_5) ? kRulesLimit
                                                                           : kRulesLimitBefore11_5;
}

std::optional<RuleListWriter::RuleList>
RuleListWriter::makeRuleList(SWProfileDatabase& profileDatabase, std::size_t limit)
{
    RuleList list;
    const auto count =
        walkRuleList(profileDatabase, limit, [&](std::string_view piece) { list.text += piece; });
    if (!count) {
        return std::nullopt;
    }
    list.count = *count;
    return list;
}

RuleListWriter::RuleList RuleListWriter::emptyRuleList()
{
    RuleList list;
    RuleListText text([&](std::string_view piece) { list.text += piece; });
    text.finish();
    return list;
}

std::optional<platform::Error>
RuleListWriter::writeBlockerRules(const std::string& blockerProfileID,
                                  SWProfileDatabase& profileDatabase, std::size_t limit)
{
    const auto& log = SWGlobals::log();
    log.debug("Writing " + blockerProfileID + " rules to file ...");
    SWFileHandler fileHandler(kProfilesFolderName, platform::Bundle::kGroupIdentifier);
    // The text goes into the file as it is made; the file takes the place of
    // the old list only once the list is whole.
    auto file = fileHandler.replacementFile(profileRuleListFileName(blockerProfileID));
    bool written = file.has_value();
    std::optional<std::size_t> count;
    try {
        count = walkRuleList(profileDatabase, limit, [&](std::string_view piece) {
            written = written && file->append(bytesOf(piece));
        });
    } catch (const std::exception&) {
        log.debug("Eror writing rules ...");
        return ruleListError(RuleListError::notMade);
    }
    if (!count) {
        log.error("The rules of " + blockerProfileID +
                  " could not be read; their rule list is kept as it was");
        return ruleListError(RuleListError::notMade);
    }
    log.debug("Total unique Rules: " + std::to_string(*count));
    if (blockerProfileID.empty()) {
        log.fault("Fault: empty blockerProfileID ....");
    }
    if (!written || !SWFileHandler::finishWrite(*file)) {
        log.error("Cannot write the rules of " + blockerProfileID);
        return ruleListError(RuleListError::notWritten);
    }
    return std::nullopt;
}

} // namespace qm
