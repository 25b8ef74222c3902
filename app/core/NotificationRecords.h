#pragma once

#include "model/SWSharedData.h"
#include "platform/KeyedArchive.h"
#include "platform/PlistValue.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// Records in the user info of notifications: profiles and custom rules as
// their keyed archives, the shared status record as a dictionary of its
// eleven fields, identifier lists as arrays of strings.

template <platform::Archivable T> platform::PlistValue archivedRecord(const T& record)
{
    return platform::KeyedArchiver::archivedValue(record);
}

template <platform::Archivable T>
platform::PlistValue archivedRecords(const std::vector<std::shared_ptr<T>>& records)
{
    platform::PlistArray array;
    array.reserve(records.size());
    for (const auto& record : records) {
        array.push_back(archivedRecord(*record));
    }
    return array;
}

// The same, each record let go once archived and the list emptied, so that
// a long list and its archives are not all held at once.
template <platform::Archivable T>
platform::PlistValue takeArchivedRecords(std::vector<std::shared_ptr<T>>& records)
{
    platform::PlistArray array;
    array.reserve(records.size());
    for (auto& record : records) {
        array.push_back(archivedRecord(*record));
        record.reset();
    }
    std::vector<std::shared_ptr<T>>().swap(records);
    return array;
}

// Nothing when the value is missing or not the archive of a T.
template <platform::Archivable T>
std::optional<std::shared_ptr<T>> unarchivedRecord(const platform::PlistValue* value)
{
    if (!value) {
        return std::nullopt;
    }
    auto record = platform::KeyedUnarchiver::unarchivedObject<T>(*value);
    if (!record) {
        return std::nullopt;
    }
    return std::make_shared<T>(std::move(*record));
}

// A missing value is an empty list; one element that is not the archive of a
// T gives nothing.
template <platform::Archivable T>
std::optional<std::vector<std::shared_ptr<T>>> unarchivedRecords(const platform::PlistValue* value)
{
    std::vector<std::shared_ptr<T>> records;
    if (!value) {
        return records;
    }
    const auto* array = value->get<platform::PlistArray>();
    if (!array) {
        return std::nullopt;
    }
    for (const auto& element : *array) {
        auto record = unarchivedRecord<T>(&element);
        if (!record) {
            return std::nullopt;
        }
        records.push_back(std::move(*record));
    }
    return records;
}

platform::PlistValue stringArray(const std::vector<std::string>& strings);
// A missing value is an empty list; anything but an array of strings gives nothing.
std::optional<std::vector<std::string>> stringsFromArray(const platform::PlistValue* value);

platform::PlistValue sharedDataValue(const SWSharedData& sharedData);
// Nothing when the value is missing or a field has the wrong kind.
std::optional<SWSharedData> sharedDataFromValue(const platform::PlistValue* value);

} // namespace qm
