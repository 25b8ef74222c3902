#pragma once

#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "support/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace qmtest {

// A profile whose twelve switches hold 1 to 12 in the order of its record:
// atAds, atAdHide, atTracking, smMedia, smMediaHide, wrSVGs, wrImages,
// wrMedia, wrScripts, wrStylesheets, smBanner, smBannerHide.
qm::BlockerProfile numberedProfile(std::string name);

// A rule of the action with every text set; `name` tells rules apart.
qm::CustomRulePtr sampleRule(qm::BlockerAction action, std::string name);
// Rules of several kinds: a hidden element, a blocked resource, a website
// list, a disabled rule, texts absent and empty.
std::vector<qm::CustomRulePtr> sampleRules();

// The profile record of format version "1.0.1": no banner switches.
qm::Bytes profileRecordBeforeBanners(const qm::BlockerProfile& profile);

// An export file put together field by field: magic, version, stored type,
// the profile record when given, the count and the rule elements as given.
qm::Bytes handMadeExportFile(std::string_view version, std::int64_t storedType,
                             const std::optional<qm::Bytes>& profileRecord, std::int64_t count,
                             const std::vector<qm::Bytes>& ruleElements);
// A file that holds exactly the bytes.
void writeFile(const std::filesystem::path& file, const qm::Bytes& bytes);

// The elements of the rules as the export writes them.
std::vector<qm::Bytes> ruleElements(const std::vector<qm::CustomRulePtr>& rules);

} // namespace qmtest
