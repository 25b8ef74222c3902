/*
 * A RuleBookkeeping test double that records every profile selection added or removed and hands
 * out rule numbers per profile.
 */
#pragma once

#include "model/RuleBookkeeping.h"

#include <map>
#include <string>
#include <vector>

namespace qmtest {

// Remembers what the profile and rule operations report.
class RecordingBookkeeping final : public qm::RuleBookkeeping {
public:
    void addProfileSelection(std::string_view blockerProfileID) override
    {
        added.emplace_back(blockerProfileID);
    }
    void removeProfileSelection(const qm::OptString& blockerProfileID) override
    {
        removed.push_back(blockerProfileID);
    }
    std::int64_t nextCustomRuleNumber(std::string_view blockerProfileID) override
    {
        // operator[] starts an unseen profile at 0, and the post-increment returns the old value,
        // so each profile gets 0, 1, 2 in turn.
        return counters[std::string(blockerProfileID)]++;
    }

    std::vector<std::string> added;
    // Kept as OptString, so a removal without an ID is recorded as an empty optional.
    std::vector<qm::OptString> removed;
    std::map<std::string, std::int64_t> counters;
};

} // namespace qmtest
