#pragma once

#include "platform/PlistValue.h"

#include <concepts>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

// A record class that can be kept in a keyed archive:
//   static constexpr std::string_view kArchiveClassName = "CustomRule";
//   void encode(KeyedArchiver& archiver) const;
//   static std::optional<CustomRule> decode(KeyedUnarchiver& unarchiver);
template <class T>
concept Archivable = requires(const T& object, KeyedArchiver& archiver, KeyedUnarchiver& unarchiver)
{
    {
        T::kArchiveClassName
        } -> std::convertible_to<std::string_view>;
    object.encode(archiver);
    {
        T::decode(unarchiver)
        } -> std::same_as<std::optional<T>>;
};

// Writes one object as a dictionary of its fields plus "$class", the name of
// its class. Keys beginning with "$" are reserved.
class KeyedArchiver {
public:
    template <Archivable T> static PlistValue archivedValue(const T& object)
    {
        KeyedArchiver archiver(T::kArchiveClassName);
        object.encode(archiver);
        return PlistValue(std::move(archiver.m_fields));
    }

    // The archive as a binary property list; nothing when a string of the
    // object cannot be stored (not UTF-8, or a zero character).
    template <Archivable T> static std::optional<PlistData> archivedData(const T& object)
    {
        return archivedValue(object).toBinary();
    }

    void encodeBool(std::string_view key, bool value);
    void encodeInteger(std::string_view key, std::int64_t value);
    void encodeDouble(std::string_view key, double value);
    void encodeString(std::string_view key, std::string_view value);
    // An absent string writes nothing, so it decodes as absent.
    template <class Optional>
    requires std::same_as<Optional, std::optional<std::string>>
    void encodeString(std::string_view key, const Optional& value)
    {
        if (value) {
            encodeString(key, *value);
        }
    }
    void encodeData(std::string_view key, PlistData value);
    // Plain property-list values: dictionaries, arrays, or any of the above.
    void encodeValue(std::string_view key, PlistValue value);

    template <Archivable T> void encodeObject(std::string_view key, const T& object)
    {
        encodeValue(key, archivedValue(object));
    }
    template <Archivable T> void encodeObjects(std::string_view key, const std::vector<T>& objects)
    {
        PlistArray array;
        array.reserve(objects.size());
        for (const auto& object : objects) {
            array.push_back(archivedValue(object));
        }
        encodeValue(key, PlistValue(std::move(array)));
    }

private:
    explicit KeyedArchiver(std::string_view className);

    PlistDictionary m_fields;
};

// Reads one object written by KeyedArchiver, in the manner of secure coding:
// the caller names the class it expects. Each decode... returns nothing for
// an absent key; a value of the wrong type also returns nothing and marks the
// whole decoding failed, so the object decodes to nothing rather than half
// filled. A wrong or missing "$class" or malformed data decode to nothing too.
class KeyedUnarchiver {
public:
    template <Archivable T> static std::optional<T> unarchivedObject(const PlistValue& archive)
    {
        const auto* fields = archive.get<PlistDictionary>();
        if (!fields || !hasClass(*fields, T::kArchiveClassName)) {
            return std::nullopt;
        }
        KeyedUnarchiver unarchiver(*fields);
        auto object = T::decode(unarchiver);
        if (unarchiver.failed()) {
            return std::nullopt;
        }
        return object;
    }

    template <Archivable T>
    static std::optional<T> unarchivedObjectFromData(std::span<const std::uint8_t> data)
    {
        const auto archive = PlistValue::fromBinary(data);
        return archive ? unarchivedObject<T>(*archive) : std::nullopt;
    }

    bool contains(std::string_view key) const { return m_fields.contains(key); }

    std::optional<bool> decodeBool(std::string_view key) { return decode<bool>(key); }
    std::optional<std::int64_t> decodeInteger(std::string_view key)
    {
        return decode<std::int64_t>(key);
    }
    std::optional<double> decodeDouble(std::string_view key) { return decode<double>(key); }
    std::optional<std::string> decodeString(std::string_view key)
    {
        return decode<std::string>(key);
    }
    std::optional<PlistData> decodeData(std::string_view key) { return decode<PlistData>(key); }
    std::optional<PlistArray> decodeArray(std::string_view key) { return decode<PlistArray>(key); }
    std::optional<PlistDictionary> decodeDictionary(std::string_view key)
    {
        return decode<PlistDictionary>(key);
    }

    template <Archivable T> std::optional<T> decodeObject(std::string_view key)
    {
        const auto* value = m_fields.find(key);
        if (!value) {
            return std::nullopt;
        }
        return checked(unarchivedObject<T>(*value));
    }
    // An array of objects of class T; one element of another kind fails it all.
    template <Archivable T> std::optional<std::vector<T>> decodeObjects(std::string_view key)
    {
        const auto array = decodeArray(key);
        if (!array) {
            return std::nullopt;
        }
        std::vector<T> objects;
        objects.reserve(array->size());
        for (const auto& element : *array) {
            auto object = checked(unarchivedObject<T>(element));
            if (!object) {
                return std::nullopt;
            }
            objects.push_back(std::move(*object));
        }
        return objects;
    }

    // Set once a value had the wrong type; the object then decodes to nothing.
    bool failed() const { return m_failed; }

private:
    explicit KeyedUnarchiver(const PlistDictionary& fields)
        : m_fields(fields)
    {
    }

    static bool hasClass(const PlistDictionary& fields, std::string_view className);

    template <class T> std::optional<T> decode(std::string_view key)
    {
        const auto* value = m_fields.find(key);
        if (!value) {
            return std::nullopt;
        }
        return checked(value->get<T>() ? std::optional<T>(*value->get<T>()) : std::nullopt);
    }

    template <class T> std::optional<T> checked(std::optional<T> decoded)
    {
        if (!decoded) {
            m_failed = true;
        }
        return decoded;
    }

    const PlistDictionary& m_fields;
    bool m_failed = false;
};

} // namespace platform
