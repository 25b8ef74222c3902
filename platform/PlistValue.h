#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistData = std::vector<std::uint8_t>;

// A dictionary of property-list values that keeps its keys in insertion order:
// the order they are written in and read back in. Lookups are linear, which
// suits the small dictionaries of preferences, archives and notifications.
class PlistDictionary {
public:
    using Entry = std::pair<std::string, PlistValue>;
    using const_iterator = std::vector<Entry>::const_iterator;

    PlistDictionary() = default;
    // A key given twice keeps its first position and its last value.
    PlistDictionary(std::initializer_list<Entry> entries);
    explicit PlistDictionary(std::vector<Entry> entries);

    const PlistValue* find(std::string_view key) const;
    PlistValue* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // An existing key keeps its position; a new key goes last.
    void set(std::string_view key, PlistValue value);
    // Room for this many entries, so that filling it moves none.
    void reserve(std::size_t count);
    // Whether the key was there.
    bool remove(std::string_view key);

    std::size_t size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;

    friend bool operator==(const PlistDictionary& left, const PlistDictionary& right);

private:
    std::vector<Entry> m_entries;
};

// One property-list value: null (nothing stored), a boolean, a signed 64-bit
// integer, a double, a UTF-8 string, data, an array or a dictionary.
// Binary property lists cannot hold null; everything else round-trips.
class PlistValue {
public:
    // Deeper nesting than this is not something this system writes; refusing
    // it keeps hostile files from exhausting the stack.
    static constexpr int kMaxDepth = 256;

    PlistValue() = default;
    PlistValue(bool value)
        : m_storage(value)
    {
    }
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool>) PlistValue(Integer value)
        : m_storage(static_cast<std::int64_t>(value))
    {
    }
    PlistValue(double value)
        : m_storage(value)
    {
    }
    PlistValue(const char* value)
        : m_storage(std::string(value))
    {
    }
    PlistValue(std::string_view value)
        : m_storage(std::string(value))
    {
    }
    PlistValue(std::string value)
        : m_storage(std::move(value))
    {
    }
    PlistValue(PlistData value)
        : m_storage(std::move(value))
    {
    }
    PlistValue(PlistArray value)
        : m_storage(std::move(value))
    {
    }
    PlistValue(PlistDictionary value)
        : m_storage(std::move(value))
    {
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_storage); }

    // T is one of bool, std::int64_t, double, std::string, PlistData,
    // PlistArray, PlistDictionary. No conversions: an integer is not a double.
    template <class T> bool is() const { return std::holds_alternative<T>(m_storage); }
    template <class T> const T* get() const { return std::get_if<T>(&m_storage); }
    template <class T> T* get() { return std::get_if<T>(&m_storage); }

    // The value read as a number's integer value: an integer as it is, a
    // boolean as 1 or 0, a double truncated toward zero; nothing for other
    // values and for doubles without an integer value.
    std::optional<std::int64_t> integerValue() const;

    // The value as a binary property list; nothing when it holds null, or a
    // string or key that is not valid UTF-8 or contains a zero character.
    std::optional<PlistData> toBinary() const;
    // The value of a binary property list; nothing for malformed data, for
    // types this model does not carry (dates, UIDs) and for lists that
    // checkBinaryPlist refuses before they are parsed (nested too deeply,
    // shared containers, expanding out of proportion to their size).
    static std::optional<PlistValue> fromBinary(std::span<const std::uint8_t> bytes);

    friend bool operator==(const PlistValue& left, const PlistValue& right);

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, PlistData, PlistArray,
                 PlistDictionary>
        m_storage;
};

inline std::size_t PlistDictionary::size() const
{
    return m_entries.size();
}

inline bool PlistDictionary::empty() const
{
    return m_entries.empty();
}

inline PlistDictionary::const_iterator PlistDictionary::begin() const
{
    return m_entries.begin();
}

inline PlistDictionary::const_iterator PlistDictionary::end() const
{
    return m_entries.end();
}

// The top dictionary of a property list, binary or XML (XML when its first
// byte but spaces and a byte order mark is '<'), read entry by entry.
struct PlistDictionaryRead {
    // The entries this model carries and can store again, in the list's order.
    PlistDictionary entries;
    // The keys of the entries left out: a date, a UID, text that is not
    // UTF-8, containers nested deeper than PlistValue::kMaxDepth.
    std::vector<std::string> leftOut;
    // Why nothing at all could be read: not a property list, not a
    // dictionary, or refused before it was parsed (a binary list as
    // PlistValue::fromBinary refuses it; an XML list with more than
    // kMaxXmlContainers container tags). Then the entries are empty.
    std::optional<std::string> refusal;

    // The parser frees what it built by recursion: an XML list must not nest
    // deeply. Its container tags are counted wherever they stand, so that no
    // markup can hide them.
    static constexpr std::size_t kMaxXmlContainers = 4096;
};
PlistDictionaryRead readPlistDictionary(std::span<const std::uint8_t> bytes);

} // namespace platform
