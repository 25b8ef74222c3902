#pragma once

#include "compiler/RuleChecker.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "platform/NotificationCenter.h"
#include "platform/PlistValue.h"
#include "platform/xpc/Value.h"
#include "storage/StoreError.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

class AppController;

// A parse reply that fits the file type asked for: a profile file gives a
// profile and its rules, a rules file or rule list rules and no profile.
struct ImportReply {
    std::optional<BlockerProfile> profile;
    // Each of an action from 1 to 8.
    std::vector<CustomRulePtr> customRules;
    // The elements of the file that were left out: those the service could
    // not read as rules and the rules of an action outside 1 to 8.
    std::int64_t unreadableElements = 0;
};

// The reply values (profile or nil, rules or nil, the elements left out) as
// an import of the type takes them; nothing when they do not fit it. The
// rules are not trusted: those of an action outside 1 to 8 are left out and
// counted. The objects the connection's check read are taken, not read
// again; the values go with the call.
std::optional<ImportReply> importReply(std::vector<platform::xpc::Value> values,
                                       std::int64_t fileType);

// Stores what an import brought into the hub's stores and state, announces
// it with "dataImported" (object: the sender) and has the target recompiled.
// The rules are a reply's (importReply), and nothing more of it is trusted:
// every rule belongs to the target and is identified there afresh, two
// website-list rules of one action become one, and enabled rules the browser
// cannot use (judged by `check`, in one run before anything is stored) are
// stored turned off. A change stored whose sync journal could not be written
// is merged, and told as the store commands tell it.
class ImportMerge {
public:
    enum class Outcome {
        merged,
        // The target profile was deleted meanwhile: nothing is stored.
        profileGone,
        // A store write failed (logged): what its turn wrote is rolled back.
        storeFailed,
    };

    ImportMerge(AppController& hub, platform::NotificationSender sender,
                RuleChecker check = browserBatchRuleChecker());

    // A profile file: `target` is the new profile ("New Profile" with a fresh
    // identifier), stored with the imported switches (and name, unless the
    // preference "importNames" is 0), its rules and its counters. The
    // profile and its rules are stored whole or not at all.
    [[nodiscard]] Outcome mergeProfile(const BlockerProfile& target, ImportReply reply);
    // Rules into the stored profile `target`: website-list rules into its own
    // rule of their action, the rest added. `ignoreImportSetting` keeps the
    // rules' names where the profile has no website-list rule.
    [[nodiscard]] Outcome mergeCustomRules(const BlockerProfile& target,
                                           std::vector<CustomRulePtr> rules,
                                           bool ignoreImportSetting);
    // The rules the merge added turned off because the browser cannot use
    // them, as stored.
    const std::vector<CustomRulePtr>& rulesTurnedOff() const { return m_rulesTurnedOff; }

private:
    // Logs the failure.
    static Outcome storeFailed(const StoreResult& result);
    bool keepsImportedNames() const;
    void addToCustomRuleCounter(const std::string& blockerProfileID, std::int64_t count);
    // "dataImported" with the user info of a DataImportedInfo.
    void post(platform::PlistDictionary userInfo);

    AppController& m_hub;
    platform::NotificationSender m_sender;
    RuleChecker m_check;
    std::vector<CustomRulePtr> m_rulesTurnedOff;
};

} // namespace qm
