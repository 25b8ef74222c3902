#pragma once

#include "platform/KeyedArchive.h"
#include "platform/xpc/Value.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xpc {

// Class names of the values that are not archived objects, as the allowed
// classes of a value name them.
inline constexpr std::string_view kStringClass = "NSString";
inline constexpr std::string_view kArrayClass = "NSArray";
inline constexpr std::string_view kFileHandleClass = "NSFileHandle";

// What one argument or reply value may be: a Boolean, an integer, or an
// object of one of the allowed classes (strings, arrays, file handles and
// archived objects by their class names) or nil. An array's elements must be
// objects of the allowed classes too.
struct ValueType {
    enum class Kind { boolean, integer, object };

    static ValueType boolean() { return {Kind::boolean, {}}; }
    static ValueType integer() { return {Kind::integer, {}}; }
    static ValueType objectOf(std::vector<std::string> classes)
    {
        return {Kind::object, std::move(classes)};
    }

    Kind kind;
    std::vector<std::string> classes;
};

// One operation of a protocol: its arguments and the values of its reply.
struct MethodSignature {
    std::string selector;
    std::vector<ValueType> arguments;
    std::vector<ValueType> reply;
};

// A protocol between a client and a service: its operations and the archived
// classes it carries. A value conforms only when it has the declared kind and,
// for an archived object, reads back as its class; the object read is kept in
// the value (Object::read), for its receiver to take.
class Interface {
public:
    void addMethod(MethodSignature method);
    // Makes objects of class T known, so that values may name it.
    template <Archivable T> void addClass()
    {
        m_classReaders[std::string(T::kArchiveClassName)] = [](Object& object) {
            return object.read<T>();
        };
    }

    const MethodSignature* method(std::string_view selector) const;
    // Replaces the classes allowed in one reply value; false when the
    // operation or the value does not exist.
    [[nodiscard]] bool setReplyClasses(std::string_view selector, std::size_t argument,
                                       std::vector<std::string> classes);

    bool conforms(std::vector<Value>& values, const std::vector<ValueType>& types) const;

private:
    bool conforms(Value& value, const ValueType& type) const;
    bool isAllowedObject(Value& value, const std::vector<std::string>& classes) const;

    std::map<std::string, MethodSignature, std::less<>> m_methods;
    std::map<std::string, std::function<bool(Object&)>, std::less<>> m_classReaders;
};

} // namespace platform::xpc
