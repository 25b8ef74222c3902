/*
 * Converts between PlistValue trees and libplist nodes, and reads and writes property lists in
 * binary and XML form. toNode and fromNode recurse through arrays and dictionaries with a depth
 * count capped at PlistValue::kMaxDepth. A value that cannot be converted makes every container
 * around it fail. parsedList refuses oversized input, malformed binary and XML with too many
 * containers before libplist parses it, and readPlistDictionary keeps only the entries that
 * survive a round trip.
 */
#include "platform/PlistValue.h"

#include "platform/BinaryPlistCheck.h"
#include "platform/NumberValue.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <unordered_map>

namespace platform {
namespace {

constexpr int kMaxDepth = PlistValue::kMaxDepth;

struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Valid UTF-8 without zero characters: what a C string of libplist can carry.
bool isPlistText(std::string_view text)
{
    // Walks one UTF-8 sequence per step: the lead byte gives the length and its payload bits, and
    // each following byte must be 10xxxxxx and adds six bits.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0) {
            return false;
        }
        std::size_t length = 1;
        char32_t codePoint = lead;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = lead <= 0xEF ? 3 : 0;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xC2) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0x80) {
            return false;
        }
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Two-byte forms need no check, since leads below 0xC2 were already refused; E0 80 80, for
        // example, decodes to 0, under 0x800, and is refused as overlong.
        const bool overlong =
            (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
        // UTF-16 surrogates and values above 0x10FFFF, such as F4 90 80 80 (0x110000), are not
        // characters.
        if (overlong || surrogate || codePoint > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

Node toNode(const PlistValue& value, int depth);

Node arrayNode(const PlistArray& array, int depth)
{
    Node node(plist_new_array());
    for (const auto& item : array) {
        Node child = toNode(item, depth + 1);
        if (!child) {
            return nullptr;
        }
        // release hands the child to the parent node, which frees it with the tree; after a failed
        // child the partly built node is freed by its Node.
        plist_array_append_item(node.get(), child.release());
    }
    return node;
}

Node dictionaryNode(const PlistDictionary& dictionary, int depth)
{
    Node node(plist_new_dict());
    for (const auto& [key, item] : dictionary) {
        Node child = toNode(item, depth + 1);
        // Keys go to libplist through c_str, so a key with a zero byte or invalid UTF-8 fails the
        // whole dictionary.
        if (!child || !isPlistText(key)) {
            return nullptr;
        }
        plist_dict_set_item(node.get(), key.c_str(), child.release());
    }
    return node;
}

Node toNode(const PlistValue& value, int depth)
{
    if (depth > kMaxDepth) {
        return nullptr;
    }
    if (const auto* boolean = value.get<bool>()) {
        return Node(plist_new_bool(*boolean ? 1 : 0));
    }
    // For example, -1 is stored as 0xFFFFFFFFFFFFFFFF and fromNode casts it back to -1.
    if (const auto* integer = value.get<std::int64_t>()) {
        // Eight-byte integers of a binary plist are signed: the bits carry over.
        return Node(plist_new_uint(static_cast<std::uint64_t>(*integer)));
    }
    if (const auto* real = value.get<double>()) {
        return Node(plist_new_real(*real));
    }
    if (const auto* text = value.get<std::string>()) {
        // Strings also pass through c_str, hence the same text check as keys.
        return isPlistText(*text) ? Node(plist_new_string(text->c_str())) : nullptr;
    }
    if (const auto* data = value.get<PlistData>()) {
        return Node(plist_new_data(reinterpret_cast<const char*>(data->data()), data->size()));
    }
    if (const auto* array = value.get<PlistArray>()) {
        return arrayNode(*array, depth);
    }
    if (const auto* dictionary = value.get<PlistDictionary>()) {
        return dictionaryNode(*dictionary, depth);
    }
    return nullptr; // null has no binary form
}

std::optional<PlistValue> fromNode(plist_t node, int depth);

std::optional<PlistValue> fromArrayNode(plist_t node, int depth)
{
    PlistArray array;
    const std::uint32_t count = plist_array_get_size(node);
    array.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto item = fromNode(plist_array_get_item(node, i), depth + 1);
        if (!item) {
            return std::nullopt;
        }
        array.push_back(std::move(*item));
    }
    return PlistValue(std::move(array));
}

std::optional<PlistValue> fromDictionaryNode(plist_t node, int depth)
{
    std::vector<PlistDictionary::Entry> entries;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    // The iterator is freed with std::free on every return, including after a failed child.
    std::unique_ptr<void, decltype(&std::free)> ownedIterator(iterator, &std::free);
    while (true) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator, &rawKey, &item);
        if (!item) {
            // A null item marks the end of the dictionary; a key returned with it is still freed.
            std::free(rawKey);
            // Duplicate keys collapse in the PlistDictionary constructor: the later value wins at
            // the first key's position.
            return PlistValue(PlistDictionary(std::move(entries)));
        }
        const std::unique_ptr<char, decltype(&std::free)> key(rawKey, &std::free);
        auto value = fromNode(item, depth + 1);
        if (!key || !value) {
            return std::nullopt;
        }
        entries.emplace_back(key.get(), std::move(*value));
    }
}

std::optional<PlistValue> fromNode(plist_t node, int depth)
{
    if (!node || depth > kMaxDepth) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PlistValue(value != 0);
    }
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The stored bits are read back as signed, undoing the cast in toNode.
        return PlistValue(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PlistValue(value);
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return text ? std::optional<PlistValue>(std::string(text, length)) : std::nullopt;
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const auto* bytes =
            reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
        // A data node without bytes becomes empty data rather than a failure.
        return PlistValue(bytes ? PlistData(bytes, bytes + length) : PlistData());
    }
    case PLIST_ARRAY:
        return fromArrayNode(node, depth);
    case PLIST_DICT:
        return fromDictionaryNode(node, depth);
    // Any other node type has no PlistValue form, so the value and every container around it are
    // refused.
    default:
        return std::nullopt;
    }
}

bool looksLikeXml(std::string_view text)
{
    // A leading UTF-8 byte order mark and whitespace are skipped; XML must then start with '<',
    // which a binary list's "bplist" header never does.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    const auto first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '<';
}

// Every tag that may open a container, wherever it stands (in a comment, as
// an empty one): never fewer than the containers the parser sees.
std::size_t containerTags(std::string_view text)
{
    // Closing tags start with "</" and are not counted: "<dict><array/></dict>" counts 2.
    std::size_t count = 0;
    for (const std::string_view tag : {std::string_view("<array"), std::string_view("<dict")}) {
        for (auto at = text.find(tag); at != std::string_view::npos;
             at = text.find(tag, at + tag.size())) {
            ++count;
        }
    }
    return count;
}

// The top object of a binary or XML list; nothing, with the reason, when
// the bytes are refused or do not parse.
Node parsedList(std::span<const std::uint8_t> bytes, std::optional<std::string>& refusal)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto size = static_cast<std::uint32_t>(bytes.size());
    plist_t root = nullptr;
    // libplist takes a 32-bit size, so anything larger is refused before either parser runs.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        refusal = "property list too large";
    } else if (!looksLikeXml(text)) {
        // Binary input is checked for structure and nesting depth before libplist reads it; XML is
        // limited by counting container tags instead.
        if (const auto binaryRefusal = checkBinaryPlist(bytes, kMaxDepth)) {
            refusal = std::string(refusalMessage(*binaryRefusal));
        } else {
            plist_from_bin(text.data(), size, &root);
        }
    } else if (containerTags(text) > PlistDictionaryRead::kMaxXmlContainers) {
        refusal = "XML property list with too many containers";
    } else {
        plist_from_xml(text.data(), size, &root);
    }
    // Every refusal above is set before a parse, so this one covers input that passed the checks
    // but gave no tree.
    if (!refusal && !root) {
        refusal = "not a property list";
    }
    return Node(root);
}

} // namespace

PlistDictionaryRead readPlistDictionary(std::span<const std::uint8_t> bytes)
{
    PlistDictionaryRead read;
    const Node root = parsedList(bytes, read.refusal);
    if (read.refusal) {
        return read;
    }
    if (plist_get_node_type(root.get()) != PLIST_DICT) {
        read.refusal = "not a property list of a dictionary";
        return read;
    }
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(root.get(), &iterator);
    const std::unique_ptr<void, decltype(&std::free)> ownedIterator(iterator, &std::free);
    for (;;) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(root.get(), iterator, &rawKey, &item);
        // The key is owned at once, so it is freed on every path, including the end marker.
        const std::unique_ptr<char, decltype(&std::free)> key(rawKey, &std::free);
        if (!item || !key) {
            return read;
        }
        // Items start at depth 1 because the top dictionary is depth 0.
        auto value = fromNode(item, 1);
        // What is kept must be written back whole by the next store.
        if (value && isPlistText(key.get()) && toNode(*value, 1)) {
            read.entries.set(key.get(), std::move(*value));
        } else {
            read.leftOut.emplace_back(key.get());
        }
    }
}

PlistDictionary::PlistDictionary(std::initializer_list<Entry> entries)
    : PlistDictionary(std::vector<Entry>(entries))
{
}

PlistDictionary::PlistDictionary(std::vector<Entry> entries)
{
    std::unordered_map<std::string_view, std::size_t> positions;
    positions.reserve(entries.size());
    m_entries.reserve(entries.size());
    // The views point into m_entries, which the reserve keeps in place.
    for (auto& entry : entries) {
        if (const auto found = positions.find(entry.first); found != positions.end()) {
            // Duplicates keep the first key's place and take the last value: {a:1, b:2, a:3}
            // becomes [a:3, b:2].
            m_entries[found->second].second = std::move(entry.second);
        } else {
            m_entries.push_back(std::move(entry));
            positions.emplace(m_entries.back().first, m_entries.size() - 1);
        }
    }
}

const PlistValue* PlistDictionary::find(std::string_view key) const
{
    // A linear scan in insertion order; no index is kept after construction.
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& candidate) { return candidate.first == key; });
    return entry == m_entries.end() ? nullptr : &entry->second;
}

PlistValue* PlistDictionary::find(std::string_view key)
{
    return const_cast<PlistValue*>(std::as_const(*this).find(key));
}

void PlistDictionary::set(std::string_view key, PlistValue value)
{
    if (auto* existing = find(key)) {
        *existing = std::move(value);
    } else {
        // A new key goes at the end, so insertion order is kept.
        m_entries.emplace_back(std::string(key), std::move(value));
    }
}

void PlistDictionary::reserve(std::size_t count)
{
    m_entries.reserve(count);
}

bool PlistDictionary::remove(std::string_view key)
{
    return std::erase_if(m_entries, [&](const Entry& entry) { return entry.first == key; }) > 0;
}

bool operator==(const PlistDictionary& left, const PlistDictionary& right)
{
    // Order matters: the same pairs in a different order compare unequal.
    return left.m_entries == right.m_entries;
}

bool operator==(const PlistValue& left, const PlistValue& right)
{
    return left.m_storage == right.m_storage;
}

std::optional<std::int64_t> PlistValue::integerValue() const
{
    if (const auto* integer = get<std::int64_t>()) {
        return *integer;
    }
    if (const auto* boolean = get<bool>()) {
        return *boolean ? 1 : 0;
    }
    if (const auto* real = get<double>()) {
        return truncatedInteger(*real);
    }
    return std::nullopt;
}

std::optional<PlistData> PlistValue::toBinary() const
{
    const Node node = toNode(*this, 0);
    if (!node) {
        return std::nullopt;
    }
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node.get(), &bytes, &length);
    if (!bytes) {
        return std::nullopt;
    }
    // The buffer comes from libplist and is released with its own free function once the bytes are
    // copied into PlistData.
    const std::unique_ptr<char, decltype(&plist_to_bin_free)> owned(bytes, &plist_to_bin_free);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
    return PlistData(begin, begin + length);
}

std::optional<PlistValue> PlistValue::fromBinary(std::span<const std::uint8_t> bytes)
{
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    // Only binary input is accepted here, and it must pass the same structure check as in
    // parsedList; unlike readPlistDictionary, the top value may be of any type.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max() ||
        !plist_is_binary(text, static_cast<std::uint32_t>(bytes.size())) ||
        checkBinaryPlist(bytes, kMaxDepth)) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_bin(text, static_cast<std::uint32_t>(bytes.size()), &root);
    // The tree is freed when this returns, after fromNode has copied everything out.
    const Node owned(root);
    return fromNode(root, 0);
}

} // namespace platform
