#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// The identity of a cloud record: its name within a record zone.
struct CKRecordID {
    std::string recordName;
    std::string zoneName;

    friend bool operator==(const CKRecordID&, const CKRecordID&) = default;
};

// A field that points at another record (without a delete action).
struct CKReference {
    CKRecordID recordID;

    friend bool operator==(const CKReference&, const CKReference&) = default;
};

using CKRecordValue =
    std::variant<std::string, std::int64_t, double, CKReference, std::vector<std::uint8_t>>;

// One cloud record as a value: its type, its identity and its fields.
class CKRecord {
public:
    CKRecord(std::string recordType, CKRecordID recordID);

    const std::string& recordType() const { return m_recordType; }
    const CKRecordID& recordID() const { return m_recordID; }

    void setObject(std::string_view key, CKRecordValue value);
    // Null when the record has no such field.
    const CKRecordValue* objectForKey(std::string_view key) const;

    // Typed reads; nothing for a missing field or one of another kind.
    // Numbers read as each other: a double's integer value is truncated
    // toward zero (nothing when it has none).
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<std::int64_t> integerForKey(std::string_view key) const;
    std::optional<double> doubleForKey(std::string_view key) const;

    friend bool operator==(const CKRecord&, const CKRecord&) = default;

private:
    std::string m_recordType;
    CKRecordID m_recordID;
    std::map<std::string, CKRecordValue, std::less<>> m_fields;
};

} // namespace platform
