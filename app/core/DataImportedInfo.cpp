/*
 * Turns the "dataImported" payload into a property-list dictionary and back, archiving the profile
 * and rules through the record helpers.
 */
#include "app/core/DataImportedInfo.h"

#include "app/core/NotificationRecords.h"

namespace qm {

platform::PlistDictionary DataImportedInfo::userInfo() const
{
    // Set, not listed in braces: a braced list would copy every rule's archive.
    platform::PlistDictionary info;
    info.set("customRules", archivedRecords(customRules));
    info.set("fileType", fileType);
    // With no profile, the "blockerProfile" key is left out.
    if (blockerProfile) {
        info.set("blockerProfile", archivedRecord(*blockerProfile));
    }
    return info;
}

std::optional<DataImportedInfo>
DataImportedInfo::fromUserInfo(const platform::PlistDictionary& userInfo, Rules read)
{
    auto profile = unarchivedRecord<BlockerProfile>(userInfo.find("blockerProfile"));
    // Skipping the rules avoids unarchiving each one when a reader needs only the profile and
    // type.
    auto rules = read == Rules::read ? unarchivedRecords<CustomRule>(userInfo.find("customRules"))
                                     : std::vector<CustomRulePtr>{};
    const auto* fileType = userInfo.find("fileType");
    // The file type must be stored as an integer, and a failed profile or rules read rejects the
    // whole payload.
    if (!profile || !rules || !fileType || !fileType->is<std::int64_t>()) {
        return std::nullopt;
    }
    return DataImportedInfo{std::move(*profile), std::move(*rules), *fileType->get<std::int64_t>()};
}

} // namespace qm
