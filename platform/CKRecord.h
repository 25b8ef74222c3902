#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// The identity of a cloud record: its name within a record zone.
struct CKRecordID {
    std::string recordName;
    std::string zoneName;

    friend auto operator<=>(const CKRecordID&, const CKRecordID&) = default;
};

// A field that points at another record (without a delete action).
struct CKReference {
    CKRecordID recordID;

    friend bool operator==(const CKReference&, const CKReference&) = default;
};

// A field set without a value: saving the record leaves the key without one,
// so a value the cloud held for it is cleared.
struct CKNone {
    friend bool operator==(CKNone, CKNone) = default;
};

using CKRecordValue =
    std::variant<CKNone, std::string, std::int64_t, double, CKReference, std::vector<std::uint8_t>>;

// One cloud record as a value: its type, its identity, the change tag of the
// server version it was made from (none for a record the cloud has not seen)
// and its fields.
class CKRecord {
public:
    using Fields = std::map<std::string, CKRecordValue, std::less<>>;

    CKRecord(std::string recordType, CKRecordID recordID, Fields fields = {});

    const std::string& recordType() const { return m_recordType; }
    const CKRecordID& recordID() const { return m_recordID; }

    // Set by the cloud: the version of the server record this record stands for.
    const std::optional<std::string>& recordChangeTag() const { return m_recordChangeTag; }
    void setRecordChangeTag(std::optional<std::string> tag) { m_recordChangeTag = std::move(tag); }

    void setObject(std::string_view key, CKRecordValue value);
    // The text, or none when it is absent.
    void setString(std::string_view key, const std::optional<std::string>& text);
    // Null when the record has no such field.
    const CKRecordValue* objectForKey(std::string_view key) const;
    const Fields& fields() const { return m_fields; }

    // Typed reads; nothing for a missing field, one without a value or one
    // of another kind. Numbers read as each other: a double's integer value
    // is truncated toward zero (nothing when it has none).
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<std::int64_t> integerForKey(std::string_view key) const;
    std::optional<double> doubleForKey(std::string_view key) const;

    // The system fields (type, name, zone, change tag) without the keys, as
    // the strict JSON object {"v":1,"type":…,"name":…,"zone":…,"tag":… or null}.
    std::vector<std::uint8_t> encodeSystemFields() const;
    // A record without keys from encodeSystemFields(); nothing for anything
    // else (other keys, a missing or empty name, type or zone, another version).
    static std::optional<CKRecord> initWithSystemFields(std::span<const std::uint8_t> archive);

    friend bool operator==(const CKRecord&, const CKRecord&) = default;

private:
    std::string m_recordType;
    CKRecordID m_recordID;
    std::optional<std::string> m_recordChangeTag;
    Fields m_fields;
};

} // namespace platform
