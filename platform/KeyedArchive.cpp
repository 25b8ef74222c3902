/*
 * Holds the non-template parts of keyed archiving. The archiver stores its class name under
 * "$class" and writes each typed value as a PlistValue into one dictionary, and the unarchiver's
 * class check reads that entry back.
 */
#include "platform/KeyedArchive.h"

namespace platform {
namespace {

constexpr std::string_view kClassKey = "$class";
// Room for every field of a custom rule, the most often archived record, so
// that encoding one allocates its dictionary once.
constexpr std::size_t kTypicalFieldCount = 20;

} // namespace

KeyedArchiver::KeyedArchiver(std::string_view className)
{
    m_fields.reserve(kTypicalFieldCount);
    // Set first, in the constructor, so every archive carries its class before any field is
    // encoded.
    m_fields.set(kClassKey, PlistValue(className));
}

void KeyedArchiver::encodeBool(std::string_view key, bool value)
{
    encodeValue(key, PlistValue(value));
}

void KeyedArchiver::encodeInteger(std::string_view key, std::int64_t value)
{
    encodeValue(key, PlistValue(value));
}

void KeyedArchiver::encodeDouble(std::string_view key, double value)
{
    encodeValue(key, PlistValue(value));
}

void KeyedArchiver::encodeString(std::string_view key, std::string_view value)
{
    encodeValue(key, PlistValue(value));
}

void KeyedArchiver::encodeData(std::string_view key, PlistData value)
{
    encodeValue(key, PlistValue(std::move(value)));
}

void KeyedArchiver::encodeValue(std::string_view key, PlistValue value)
{
    m_fields.set(key, std::move(value));
}

bool KeyedUnarchiver::hasClass(const PlistDictionary& fields, std::string_view className)
{
    const auto* stored = fields.find(kClassKey);
    // A "$class" that is not a string fails the check just as a missing one does.
    const auto* name = stored ? stored->get<std::string>() : nullptr;
    return name && *name == className;
}

} // namespace platform
