#pragma once

#include <string>
#include <string_view>

namespace qm {

// The application-group folder of the profiles' compiled stores and lists.
inline constexpr std::string_view kProfilesFolderName = ".Profiles";

// The name of a profile's compiled rule store in that folder.
inline std::string profileRulesDatabaseFileName(std::string_view blockerProfileID)
{
    return "profile_" + std::string(blockerProfileID) + "_data";
}

// The name of a profile's content-blocker rule list in that folder.
inline std::string profileRuleListFileName(std::string_view blockerProfileID)
{
    return "profile_" + std::string(blockerProfileID) + "_unarchive.json";
}

} // namespace qm
