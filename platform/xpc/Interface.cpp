/*
 * Keeps a protocol's operations by selector and a reader for each archived class, and checks
 * received values against declared types. Values and types are compared pair by pair. An object
 * value is matched to a class name by its runtime type; an archived object must also be read by
 * its class's registered reader. Nil is accepted for an object slot but never inside an array.
 */
#include "platform/xpc/Interface.h"

#include <algorithm>

namespace platform::xpc {
namespace {

bool allows(const std::vector<std::string>& classes, std::string_view className)
{
    return std::find(classes.begin(), classes.end(), className) != classes.end();
}

} // namespace

void Interface::addMethod(MethodSignature method)
{
    // The selector is copied first because method is moved into the map in the same call; a
    // repeated selector replaces the earlier signature.
    auto selector = method.selector;
    m_methods.insert_or_assign(std::move(selector), std::move(method));
}

const MethodSignature* Interface::method(std::string_view selector) const
{
    const auto found = m_methods.find(selector);
    return found == m_methods.end() ? nullptr : &found->second;
}

bool Interface::setReplyClasses(std::string_view selector, std::size_t argument,
                                std::vector<std::string> classes)
{
    const auto found = m_methods.find(selector);
    // Only object values carry classes, so a Boolean or integer slot is refused like a missing
    // one.
    if (found == m_methods.end() || argument >= found->second.reply.size() ||
        found->second.reply[argument].kind != ValueType::Kind::object) {
        return false;
    }
    found->second.reply[argument].classes = std::move(classes);
    return true;
}

bool Interface::conforms(std::vector<Value>& values, const std::vector<ValueType>& types) const
{
    // A count mismatch fails before any value is looked at.
    if (values.size() != types.size()) {
        return false;
    }
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (!conforms(values[index], types[index])) {
            return false;
        }
    }
    return true;
}

bool Interface::conforms(Value& value, const ValueType& type) const
{
    switch (type.kind) {
    case ValueType::Kind::boolean:
        return value.get<bool>() != nullptr;
    case ValueType::Kind::integer:
        return value.get<std::int64_t>() != nullptr;
    case ValueType::Kind::object:
        return value.isNil() || isAllowedObject(value, type.classes);
    }
    return false;
}

// Arrays hold no nil: each element is itself an allowed object.
bool Interface::isAllowedObject(Value& value, const std::vector<std::string>& classes) const
{
    if (value.get<std::string>()) {
        return allows(classes, kStringClass);
    }
    if (value.get<FileHandle>()) {
        return allows(classes, kFileHandleClass);
    }
    if (auto* array = value.get<Value::Array>()) {
        return allows(classes, kArrayClass) &&
               std::all_of(array->begin(), array->end(), [&](Value& element) {
                   return !element.isNil() && isAllowedObject(element, classes);
               });
    }
    if (auto* object = value.get<Object>()) {
        // An archived class must be named in the allowed list and registered through addClass; the
        // reader runs last, so only allowed classes are read.
        const auto reader = m_classReaders.find(object->className());
        return allows(classes, object->className()) && reader != m_classReaders.end() &&
               reader->second(*object);
    }
    // A value of none of the four object types is refused.
    return false;
}

} // namespace platform::xpc
