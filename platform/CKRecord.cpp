#include "platform/CKRecord.h"

#include "platform/NumberValue.h"

namespace platform {

CKRecord::CKRecord(std::string recordType, CKRecordID recordID)
    : m_recordType(std::move(recordType))
    , m_recordID(std::move(recordID))
{
}

void CKRecord::setObject(std::string_view key, CKRecordValue value)
{
    m_fields.insert_or_assign(std::string(key), std::move(value));
}

const CKRecordValue* CKRecord::objectForKey(std::string_view key) const
{
    const auto found = m_fields.find(key);
    return found == m_fields.end() ? nullptr : &found->second;
}

std::optional<std::string> CKRecord::stringForKey(std::string_view key) const
{
    const auto* value = objectForKey(key);
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::int64_t> CKRecord::integerForKey(std::string_view key) const
{
    const auto* value = objectForKey(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* integer = std::get_if<std::int64_t>(value)) {
        return *integer;
    }
    if (const auto* real = std::get_if<double>(value)) {
        return truncatedInteger(*real);
    }
    return std::nullopt;
}

std::optional<double> CKRecord::doubleForKey(std::string_view key) const
{
    const auto* value = objectForKey(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* real = std::get_if<double>(value)) {
        return *real;
    }
    if (const auto* integer = std::get_if<std::int64_t>(value)) {
        return static_cast<double>(*integer);
    }
    return std::nullopt;
}

} // namespace platform
