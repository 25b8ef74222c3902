#pragma once

#include "model/SWProfileRule.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmtest {

// How long a test waits for the browser stand-in's work.
inline constexpr double kBrowserWaitSeconds = 120;

qm::SWProfileRule makeProfileRule(qm::BlockerAction action, qm::OptString filter,
                                  qm::OptString selector = std::nullopt);

// Stores the rules in the profile's compiled store.
void addProfileRules(const std::string& blockerProfileID,
                     const std::vector<qm::SWProfileRule>& rules);

// The profile's list file in the group's ".Profiles".
std::filesystem::path ruleListFile(const std::string& blockerProfileID);
// The profile's compiled store.
std::filesystem::path profileStoreFile(const std::string& blockerProfileID);

// The browser stand-in's verdict on a list file: "OK <rules>\n" or "ERROR <message>\n".
std::string browserCompile(const std::filesystem::path& list);

// The list the browser applied for the content blocker; none without one.
std::optional<std::string> appliedList();

// Switches the browser extension off in the browser stand-in, as its user does.
void switchExtensionOff(std::string_view identifier);

} // namespace qmtest
