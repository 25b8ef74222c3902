#pragma once

#include "app/state/AppStateData.h"
#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "platform/PlistValue.h"
#include "storage/StoreError.h"
#include "storage/SyncSwitch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// What the sync service reports to the application delegate about pushes:
// the device token once registration succeeded, and each push's payload. Either
// may be called on any thread.
struct RemoteNotificationCallbacks {
    std::function<void(std::vector<std::uint8_t> deviceToken)> didRegister;
    std::function<void(platform::PlistDictionary payload)> didReceive;
};

// The stores a start replaced by their templates (their files failed their
// checks).
struct ReplacedStores {
    bool profileStore = false;
    bool journal = false;

    friend bool operator==(const ReplacedStores&, const ReplacedStores&) = default;
};

// What the application core uses of iCloud sync: the sync controller and the
// notifications through which the hub, the sidebar and the preferences drive
// it. The sync subsystem implements the controller.
class SyncService {
public:
    virtual ~SyncService() = default;

    // Where registrations and pushes are reported; set before registering.
    virtual void setRemoteNotificationCallbacks(RemoteNotificationCallbacks callbacks) = 0;
    // Registers the application for pushes (true) or unregisters it.
    virtual void changeNotificationRegistration(bool registration) = 0;
    // The next sync pass was started by a push.
    virtual void setSyncNotification(bool syncNotification) = 0;
    virtual SyncStatus status() const = 0;
    // The last known account status as the platform reports it (1: available).
    virtual std::int64_t accountStatus() const = 0;
    // Whether the user's edits are journalled for upload: while sync is on,
    // and while it is being turned on once the whole store was journalled.
    virtual bool journalsLocalChanges() const = 0;
    // For the quit: no request is taken any more, waiting ones are dropped and
    // a running pass ends where it stands; returns once none of its steps runs.
    virtual void stopPasses() = 0;
    // At every start, before the first pass, with the stores this start
    // replaced. While sync is on, a replaced store has the change tokens
    // forgotten so that the next pass fetches everything; a replaced journal
    // lost the changes waiting for upload, so the whole profile store is to
    // be journalled again: that need is kept in the application state before
    // the tokens are forgotten, and the store is marked and journalled, at
    // this start or, when that fails (returned), at the next one. While sync
    // is off a need kept by an earlier start is dropped: turning sync on
    // journals the whole store.
    [[nodiscard]] virtual StoreResult recoverStores(ReplacedStores replaced) = 0;
};

// The persistence front end's switch: edits are journalled when sync says so.
class SyncJournalSwitch final : public SyncSwitch {
public:
    explicit SyncJournalSwitch(const SyncService& sync)
        : m_sync(sync)
    {
    }
    bool checkCloudStatus() const override { return m_sync.journalsLocalChanges(); }

private:
    const SyncService& m_sync;
};

namespace notifications {
inline constexpr std::string_view kSyncCheck = "syncCheck";
inline constexpr std::string_view kSyncPending = "syncPending";
inline constexpr std::string_view kSyncActivity = "syncActivity";
inline constexpr std::string_view kSyncRules = "syncRules";
// Posted by the preferences' sync page; "syncStop" also by the sync pass.
inline constexpr std::string_view kSyncStart = "syncStart";
inline constexpr std::string_view kSyncStop = "syncStop";
// Posted by the sync controller: a turn-on or turn-off ended (with {"error":
// YES} when it failed), and sync was switched off for another account.
inline constexpr std::string_view kSyncStatus = "syncStatus";
inline constexpr std::string_view kSyncAccount = "syncAccount";
// Posted by the sync controller when its queue of passes drains: the cloud
// refused items for good and their journal rows were dropped ("names": the
// profiles' and rules' names, each once, in the order dropped over the run of
// passes); the items stay on this computer, not synced.
inline constexpr std::string_view kSyncRecordsRefused = "syncRecordsRefused";
// Posted by the sync controller: a pass could not store what it needed on
// this computer (a full disk); once, until a pass has stored its changes
// again. The next passes and the next start finish what was left. With
// {"upload": YES} it was this computer's changes on their way to iCloud (the
// upload, the repair of a missing zone), else the changes from iCloud.
inline constexpr std::string_view kSyncStoreFailed = "syncStoreFailed";
} // namespace notifications

// What a sync pass merged into the stores: the user info of "syncRules",
// typed.
struct SWCloudSync {
    std::vector<BlockerProfilePtr> addedBlockerProfiles{};
    std::vector<BlockerProfilePtr> updatedBlockerProfiles{};
    std::vector<BlockerProfilePtr> mergedBlockerProfiles{};
    std::vector<CustomRulePtr> addedCustomRules{};
    std::vector<CustomRulePtr> updatedCustomRules{};
    std::vector<CustomRulePtr> mergedCustomRules{};
    std::vector<std::string> deletedBlockerProfileIDs{};
    std::vector<std::string> deletedCustomRuleIDs{};
    // Whether the pass fetched a zone: without, both deletion lists are empty
    // and their keys absent from the user info (read back as empty).
    bool zonesFetched = true;
    // The active profile as the store held it before the merge.
    BlockerProfilePtr activeBlockerProfile{};
    // The identifiers of the active profile's custom rules before the merge
    // ("activeCustomRulesData": each identifier with true).
    std::vector<std::string> activeCustomRuleIDs{};
    bool activity = false;
    // The added and updated custom rules the browser cannot use, stored
    // turned off ("turnedOffCustomRuleIDs", absent when none).
    std::vector<std::string> turnedOffCustomRuleIDs{};

    platform::PlistDictionary userInfo() const;
    // The same, the added profiles and rules let go as they are archived:
    // both lists are empty after.
    platform::PlistDictionary takeUserInfo();
    // One line per list, a label and its count: the added and updated
    // profiles, the deleted ones when the zone was fetched, the same three
    // for custom rules, then after "Conflict found" the merged lists that are
    // not empty, when any is.
    std::string description() const;
    // How a reader takes the added custom rules: all of them, or the first of
    // each profile and switch ("active" on or off) and those turned off as
    // refused, read one at a time: all the hub's plan needs of a merge of
    // tens of thousands of rules.
    enum class AddedRules { all, firstOfEachProfileAndSwitch };

    // Nothing when a value has the wrong kind or a record cannot be read.
    static std::optional<SWCloudSync> fromUserInfo(const platform::PlistDictionary& userInfo,
                                                   AddedRules addedRules = AddedRules::all);

private:
    platform::PlistDictionary userInfoWithAdded(platform::PlistValue addedBlockerProfilesData,
                                                platform::PlistValue addedCustomRulesData) const;
};

} // namespace qm
