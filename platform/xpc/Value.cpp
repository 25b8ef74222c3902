#include "platform/xpc/Value.h"

namespace platform::xpc {
namespace {

constexpr std::string_view kClassKey = "$class";

} // namespace

FileHandle::FileHandle(FileDescriptor descriptor)
    : m_descriptor(std::make_shared<const FileDescriptor>(std::move(descriptor)))
{
}

Object::Object(std::string className, PlistValue archive)
    : m_className(std::move(className))
    , m_archive(std::move(archive))
{
}

Object Object::fromFields(std::string className, std::vector<PlistDictionary::Entry> fields)
{
    fields.insert(fields.begin(), PlistDictionary::Entry(kClassKey, PlistValue(className)));
    return Object(std::move(className), PlistValue(PlistDictionary(std::move(fields))));
}

} // namespace platform::xpc
