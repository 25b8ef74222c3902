#pragma once

#include "platform/FileDescriptor.h"
#include "platform/KeyedArchive.h"
#include "platform/PlistValue.h"

#include <any>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::xpc {

// An open file handed to or received from the other process. Copies share
// the descriptor, which closes with the last of them. Both processes share
// the open file, its offset included.
class FileHandle {
public:
    explicit FileHandle(FileDescriptor descriptor);

    int descriptor() const { return m_descriptor->get(); }

    // The same open descriptor object (not merely the same file).
    friend bool operator==(const FileHandle& left, const FileHandle& right)
    {
        return left.m_descriptor == right.m_descriptor;
    }

private:
    std::shared_ptr<const FileDescriptor> m_descriptor;
};

// An object crossing the connection: its keyed archive, made by
// KeyedArchiver and read back by KeyedUnarchiver for the class expected. The
// archive is kept in its wire form, so a large array of objects costs little
// more than its message, and each object is read only when asked for. An
// object read by read() is kept until taken (takeUnarchived), so that the
// check of a received message and its receiver read it once; unarchived()
// and a copy of the Object read the archive again.
class Object {
public:
    Object() = default;
    Object(const Object& other)
        : m_className(other.m_className)
        , m_fields(other.m_fields)
    {
    }
    Object(Object&&) noexcept = default;
    Object& operator=(const Object& other)
    {
        if (this != &other) {
            m_className = other.m_className;
            m_fields = other.m_fields;
            m_read.reset();
        }
        return *this;
    }
    Object& operator=(Object&&) noexcept = default;
    ~Object() = default;

    template <Archivable T> static Object archived(const T& object)
    {
        return fromArchive(T::kArchiveClassName, KeyedArchiver::archivedValue(object));
    }
    // An archive of the class from its fields ("$class" is the class name).
    static Object fromFields(std::string className, const PlistDictionary& fields);
    // An archive received: the class and its fields in wire form, checked.
    static Object fromWire(std::string className, std::vector<std::uint8_t> fields);

    const std::string& className() const { return m_className; }
    // The fields in wire form; empty when they cannot be carried (a value of
    // no property-list kind, a string that is not UTF-8, a reserved key).
    const std::vector<std::uint8_t>& wireFields() const { return m_fields; }
    bool isCarriable() const { return !m_fields.empty(); }
    // The archive: the fields and "$class"; nothing when not carriable.
    std::optional<PlistValue> archive() const;

    template <Archivable T> std::optional<T> unarchived() const
    {
        const auto fields = archive();
        return fields ? KeyedUnarchiver::unarchivedObject<T>(*fields) : std::nullopt;
    }
    // Whether the archive reads as a T; what it read is kept.
    template <Archivable T> bool read()
    {
        if (std::any_cast<std::shared_ptr<T>>(&m_read)) {
            return true;
        }
        auto object = unarchived<T>();
        if (!object) {
            return false;
        }
        m_read = std::make_shared<T>(std::move(*object));
        return true;
    }
    // The object of class T, the kept one moved out; null when the archive
    // is not one.
    template <Archivable T> std::shared_ptr<T> takeUnarchived()
    {
        if (auto* kept = std::any_cast<std::shared_ptr<T>>(&m_read)) {
            auto taken = std::move(*kept);
            m_read.reset();
            return taken;
        }
        auto object = unarchived<T>();
        return object ? std::make_shared<T>(std::move(*object)) : nullptr;
    }

    friend bool operator==(const Object& left, const Object& right)
    {
        return left.m_className == right.m_className && left.m_fields == right.m_fields;
    }

private:
    static Object fromArchive(std::string_view className, const PlistValue& archive);

    std::string m_className;
    std::vector<std::uint8_t> m_fields;
    // Empty, or the std::shared_ptr<T> that read<T>() made.
    std::any m_read;
};

// One value of a message: nil, a Boolean, a signed 64-bit integer, a UTF-8
// string, an array, an object or a file handle.
class Value {
public:
    using Array = std::vector<Value>;

    Value() = default;
    Value(bool value)
        : m_value(value)
    {
    }
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool>) Value(Integer value)
        : m_value(static_cast<std::int64_t>(value))
    {
    }
    Value(std::string value)
        : m_value(std::move(value))
    {
    }
    Value(std::string_view value)
        : m_value(std::string(value))
    {
    }
    Value(const char* value)
        : m_value(std::string(value))
    {
    }
    Value(Array value)
        : m_value(std::move(value))
    {
    }
    Value(Object value)
        : m_value(std::move(value))
    {
    }
    Value(FileHandle value)
        : m_value(std::move(value))
    {
    }

    // Nil for no object, else the object's archive.
    template <Archivable T> static Value archived(const std::optional<T>& object)
    {
        return object ? Value(Object::archived(*object)) : Value();
    }
    // An array of the objects' archives. Each object is let go once archived,
    // so objects handed over (moved) are freed on the way.
    template <Archivable T> static Value archivedArray(std::vector<std::shared_ptr<T>> objects)
    {
        Array array;
        array.reserve(objects.size());
        for (auto& object : objects) {
            array.emplace_back(Object::archived(*object));
            object.reset();
        }
        return Value(std::move(array));
    }

    bool isNil() const { return std::holds_alternative<std::monostate>(m_value); }
    // T is one of bool, std::int64_t, std::string, Array, Object, FileHandle.
    template <class T> const T* get() const { return std::get_if<T>(&m_value); }
    template <class T> T* get() { return std::get_if<T>(&m_value); }

    // The object of class T, or nothing (nil, another kind or class).
    template <Archivable T> std::optional<T> unarchived() const
    {
        const auto* object = get<Object>();
        return object ? object->unarchived<T>() : std::nullopt;
    }
    // The array's objects of class T; nothing unless every element is one.
    template <Archivable T> std::optional<std::vector<std::shared_ptr<T>>> unarchivedArray() const
    {
        const auto* array = get<Array>();
        if (!array) {
            return std::nullopt;
        }
        std::vector<std::shared_ptr<T>> objects;
        objects.reserve(array->size());
        for (const auto& element : *array) {
            auto object = element.unarchived<T>();
            if (!object) {
                return std::nullopt;
            }
            objects.push_back(std::make_shared<T>(std::move(*object)));
        }
        return objects;
    }

    // The same, each object taken: those an interface check read are not
    // read again.
    template <Archivable T> std::optional<std::vector<std::shared_ptr<T>>> takeUnarchivedArray()
    {
        auto* array = get<Array>();
        if (!array) {
            return std::nullopt;
        }
        std::vector<std::shared_ptr<T>> objects;
        objects.reserve(array->size());
        for (auto& element : *array) {
            auto* object = element.get<Object>();
            auto taken = object ? object->takeUnarchived<T>() : nullptr;
            if (!taken) {
                return std::nullopt;
            }
            objects.push_back(std::move(taken));
        }
        return objects;
    }

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, bool, std::int64_t, std::string, Array, Object, FileHandle>
        m_value;
};

} // namespace platform::xpc
