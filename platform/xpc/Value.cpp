/*
 * Turns property-list archives into Objects holding their fields in wire form, and turns those
 * fields back into an archive. Encoding goes through wire::writeFields; decoding goes through
 * wire::readFields, which adds "$class" again from the class name. Any encoding failure leaves the
 * fields empty, and isCarriable reports exactly that.
 */
#include "platform/xpc/Value.h"

#include "platform/Utf8.h"
#include "platform/xpc/Wire.h"

namespace platform::xpc {

FileHandle::FileHandle(FileDescriptor descriptor)
    : m_descriptor(std::make_shared<const FileDescriptor>(std::move(descriptor)))
{
}

Object Object::fromArchive(std::string_view className, const PlistValue& archive)
{
    const auto* fields = archive.get<PlistDictionary>();
    // An archive that is not a dictionary gives an Object with no class and no fields, which is
    // not carriable.
    return fields ? fromFields(std::string(className), *fields) : Object();
}

Object Object::fromFields(std::string className, const PlistDictionary& fields)
{
    wire::Writer out;
    wire::writeFields(out, fields, 0);
    Object object;
    object.m_className = std::move(className);
    // A successful encoding always holds at least its count byte. So empty fields can only mean
    // failure, an empty class name or a class name that is not UTF-8.
    if (!out.failed() && !object.m_className.empty() && isValidUtf8(object.m_className)) {
        object.m_fields = out.take();
    }
    return object;
}

Object Object::fromWire(std::string className, std::vector<std::uint8_t> fields)
{
    Object object;
    object.m_className = std::move(className);
    // The fields are stored as given; nothing here checks them.
    object.m_fields = std::move(fields);
    return object;
}

std::optional<PlistValue> Object::archive() const
{
    if (!isCarriable()) {
        return std::nullopt;
    }
    // The wire form is decoded again on every call; nothing is cached here.
    auto fields = wire::readFields(m_fields, m_className);
    return fields ? std::optional<PlistValue>(PlistValue(std::move(*fields))) : std::nullopt;
}

} // namespace platform::xpc
