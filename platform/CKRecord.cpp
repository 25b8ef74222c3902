/*
 * A cloud record held as a plain value: its type, its identity, an optional change tag and a map
 * of variant fields. The typed readers go through objectForKey(), and integer and double fields
 * convert into each other. The system fields alone round-trip through a small JSON archive, whose
 * decoder takes only the exact shape the encoder writes.
 */
#include "platform/CKRecord.h"

#include "platform/NumberValue.h"

#include <nlohmann/json.hpp>

namespace platform {
namespace {

// The version of the system-field archive this code writes and reads.
constexpr int kSystemFieldsVersion = 1;

std::optional<std::string> nonEmptyText(const nlohmann::json& object, const char* key)
{
    // at() would throw on a missing key; the caller has checked that every key is present first.
    const auto& value = object.at(key);
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return value.get<std::string>();
}

} // namespace

CKRecord::CKRecord(std::string recordType, CKRecordID recordID, Fields fields)
    : m_recordType(std::move(recordType))
    , m_recordID(std::move(recordID))
    , m_fields(std::move(fields))
{
}

void CKRecord::setObject(std::string_view key, CKRecordValue value)
{
    // An existing value for the key is replaced.
    m_fields.insert_or_assign(std::string(key), std::move(value));
}

void CKRecord::setString(std::string_view key, const std::optional<std::string>& text)
{
    // An absent text is stored as CKNone, not removed, so saving clears the cloud's value.
    setObject(key, text ? CKRecordValue(*text) : CKRecordValue(CKNone{}));
}

const CKRecordValue* CKRecord::objectForKey(std::string_view key) const
{
    // std::less<> lets a string_view find a key without building a string.
    const auto found = m_fields.find(key);
    return found == m_fields.end() ? nullptr : &found->second;
}

std::optional<std::string> CKRecord::stringForKey(std::string_view key) const
{
    const auto* value = objectForKey(key);
    // CKNone or a value of another kind gives nothing.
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
        // Above 2^53 the conversion may round; for example, 2^53 + 1 reads as 2^53.
        return static_cast<double>(*integer);
    }
    return std::nullopt;
}

std::vector<std::uint8_t> CKRecord::encodeSystemFields() const
{
    // Fields are left out. A missing change tag is written as JSON null, so the tag key is always
    // present.
    const nlohmann::json archive = {
        {"v", kSystemFieldsVersion},
        {"type", m_recordType},
        {"name", m_recordID.recordName},
        {"zone", m_recordID.zoneName},
        {"tag", m_recordChangeTag ? nlohmann::json(*m_recordChangeTag) : nlohmann::json()},
    };
    // Names come from outside; invalid UTF-8 is replaced rather than thrown on.
    const auto text = archive.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return {text.begin(), text.end()};
}

std::optional<CKRecord> CKRecord::initWithSystemFields(std::span<const std::uint8_t> archive)
{
    // With exceptions off, bad JSON yields a discarded value, which is not an object and is
    // refused below.
    const auto object = nlohmann::json::parse(archive.begin(), archive.end(), nullptr, false);
    // Exactly five keys, each one named, so an extra or missing key is refused.
    if (!object.is_object() || object.size() != 5 || !object.contains("v") ||
        !object.contains("type") || !object.contains("name") || !object.contains("zone") ||
        !object.contains("tag")) {
        return std::nullopt;
    }
    const auto& version = object.at("v");
    // 1.0 is not an integer and is refused like any other version.
    if (!version.is_number_integer() || version.get<std::int64_t>() != kSystemFieldsVersion) {
        return std::nullopt;
    }
    auto type = nonEmptyText(object, "type");
    auto name = nonEmptyText(object, "name");
    auto zone = nonEmptyText(object, "zone");
    const auto& tag = object.at("tag");
    if (!type || !name || !zone || !(tag.is_string() || tag.is_null())) {
        return std::nullopt;
    }
    // The record starts without fields; a null tag leaves it without a change tag.
    CKRecord record(std::move(*type), CKRecordID{std::move(*name), std::move(*zone)});
    if (tag.is_string()) {
        record.setRecordChangeTag(tag.get<std::string>());
    }
    return record;
}

} // namespace platform
