#pragma once

#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "platform/PlistValue.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {

namespace notifications {
// Posted by the import after it saved an imported file.
inline constexpr std::string_view kDataImported = "dataImported";
} // namespace notifications

// The user info of "dataImported".
struct DataImportedInfo {
    static constexpr std::int64_t kProfileFile = 1;
    static constexpr std::int64_t kCustomRulesFile = 2;

    // The profile imported (profile file) or extended (custom-rules file).
    BlockerProfilePtr blockerProfile;
    // The rules of a custom-rules file.
    std::vector<CustomRulePtr> customRules;
    std::int64_t fileType = kProfileFile;

    // Whether a reader takes the rules too, or only the profile and the type.
    enum class Rules { read, skipped };

    platform::PlistDictionary userInfo() const;
    // Nothing when a value has the wrong kind or a record read cannot be
    // read. With the rules skipped, customRules stays empty.
    static std::optional<DataImportedInfo> fromUserInfo(const platform::PlistDictionary& userInfo,
                                                        Rules rules = Rules::read);
};

} // namespace qm
