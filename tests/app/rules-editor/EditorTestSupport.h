#pragma once

#include "app/core/EditorStores.h"
#include "app/core/FileDataHandler.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRViewController.h"
#include "app/rules-editor/StoreEditorHub.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"
#include "support/TempDir.h"
#include "support/qt/QtTestSupport.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qmtest {

// The editor's hub in tests: real stores, the flags in memory; it records
// the recompilations asked for and the alerts shown (each answered with its
// first button unless told), and counts the editor's store reads and writes.
class RecordingEditorHub final : public qm::StoreEditorHub {
public:
    struct Reload {
        qm::ReloadType type;
        qm::ReloadOperation operation;
        std::vector<std::string> ruleIDs;

        friend bool operator==(const Reload&, const Reload&) = default;
    };

    explicit RecordingEditorHub(qm::EditorStores& stores);

    void setBlockerEnabled(bool value) { m_blockerEnabled = value; }
    void setSelectedProfileActive(bool value) { m_selectedProfileActive = value; }
    // What the delete confirmation answers (the first button, Delete, unless set).
    void setDeleteResponse(qm::ModalResponse response) { m_deleteResponse = response; }

    std::vector<Reload> reloads() const;
    const std::vector<qm::Alert>& alerts() const { return m_alerts; }
    // How often the editor read the stores, from any thread.
    int databaseUses() const { return m_commands.reads; }
    // How often the editor asked for a store write.
    int dataWrapperUses() const { return m_commands.writes; }

    qm::StoreCommands& storeCommands() const override { return m_commands; }
    bool checkSelectedProfileActive() const override { return m_selectedProfileActive; }
    bool blockerEnabled() const override { return m_blockerEnabled; }
    void reloadProfileRules(const qm::BlockerProfilePtr& profile, qm::ReloadType reloadType,
                            qm::ReloadOperation reloadOperation, bool notify,
                            const std::vector<qm::CustomRulePtr>& customRules) override;
    void showOkayAlert(const std::string& message, const std::optional<std::string>& information,
                       const std::function<void(qm::ModalResponse)>& completionHandler) override;
    void showDeleteAlert(const std::string& message, const std::string& information,
                         const std::function<void(qm::ModalResponse)>& completionHandler) override;

private:
    bool m_blockerEnabled = true;
    bool m_selectedProfileActive = false;
    qm::ModalResponse m_deleteResponse = qm::kAlertFirstButtonReturn;
    // The hub's commands, counting what is asked of them.
    class CountingCommands final : public qm::StoreCommands {
    public:
        CountingCommands(qm::StoreSet stores, qm::StoreFailureTeller& teller);

        qm::StoreResult addProfile(const qm::BlockerProfilePtr& profile) override;
        qm::StoreResult addProfileWithRules(const qm::BlockerProfilePtr& profile,
                                            const std::vector<qm::CustomRulePtr>& rules) override;
        qm::StoredProfile updateProfile(const qm::BlockerProfilePtr& profile) override;
        qm::StoreResult removeProfiles(const std::vector<std::string>& ids) override;
        std::optional<std::vector<qm::BlockerProfilePtr>> profiles() override;
        std::optional<qm::BlockerProfilePtr> profile(std::string_view blockerProfileID) override;
        qm::StoreResult addRules(const std::vector<qm::CustomRulePtr>& rules) override;
        qm::StoreResult updateRules(const std::vector<qm::CustomRulePtr>& rules) override;
        qm::StoreResult removeRules(const std::vector<std::string>& ids) override;
        std::optional<std::vector<qm::CustomRulePtr>>
        rules(std::string_view blockerProfileID) override;
        std::optional<qm::CustomRulePtr> rule(std::string_view ruleID) override;
        std::int64_t rulesCount(std::string_view blockerProfileID) override;
        std::int64_t rulesCountByAction(std::string_view blockerProfileID,
                                        qm::BlockerAction action) override;
        qm::StoreResult pasteRules(const std::string& blockerProfileID,
                                   const qm::RulePlacement& place) override;
        std::vector<qm::CustomRulePtr> searchRules(std::string_view blockerProfileID,
                                                   std::string_view text) override;

        std::atomic<int> reads = 0;
        std::atomic<int> writes = 0;
    };
    mutable CountingCommands m_commands;
    mutable std::mutex m_mutex;
    std::vector<Reload> m_reloads;
    std::vector<qm::Alert> m_alerts;
};

// The editor's file handler in tests: the website import hands over the
// lines given; the examples import records the profile and ends as given.
class FakeFileDataHandler final : public qm::FileDataHandler {
public:
    std::vector<std::string> lines;
    qm::FileOperationEnd examplesEnd = qm::FileOperationEnd::succeeded();
    std::vector<std::string> examplesProfileIDs;

    void setDelegate(std::weak_ptr<qm::FileDataHandlerDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    void exportData(const std::filesystem::path&, qm::FileOption, bool) override {}
    bool shareData(const qm::BlockerProfilePtr&, const std::filesystem::path&, qm::FileOption,
                   bool) override
    {
        return false;
    }
    bool exportCustomRulesData(const std::filesystem::path&, const std::vector<qm::CustomRulePtr>&,
                               bool) override
    {
        return false;
    }
    void importData(const std::filesystem::path&) override {}
    void addExamplesToProfile(const qm::BlockerProfilePtr& profile) override;
    void importWebsites(const std::filesystem::path&, WebsitesCompletion completion) override
    {
        completion(lines);
    }

private:
    std::weak_ptr<qm::FileDataHandlerDelegate> m_delegate;
};

// What a test rule is made of.
struct RuleSpec {
    std::string ruleID;
    std::string name;
    qm::BlockerAction action = qm::BlockerAction::blockContent;
    std::string filter = "ads";
    bool active = true;
};

// Two profiles whose identifiers share their tokens ("a-b" selected, "b-a"),
// real stores in a temporary home, a hub that records, and the page on a
// work queue the test can wait for.
class EditorTest : public testing::Test {
protected:
    static constexpr const char* kProfileID = "a-b";
    static constexpr const char* kOtherProfileID = "b-a";

    EditorTest();
    ~EditorTest() override;

    // Rules stored through the front end, the first one the newest.
    std::vector<qm::CustomRulePtr> addRules(const std::string& profileID,
                                            const std::vector<RuleSpec>& specs);
    // Rules named "Rule 0" ... newest first, with identifiers "r0" ...
    std::vector<qm::CustomRulePtr> addNumberedRules(const std::string& profileID, int count,
                                                    const std::string& prefix = "r");

    // The page, shown, after its first load.
    qm::CRViewController& showPage(qm::ListOptions options = {});
    qm::CRListViewController& list();
    // The page's rule form.
    qm::CRAddViewController& form();
    // The form's widget of the object name; the test fails without one.
    template <typename Widget> Widget* formChild(const char* objectName)
    {
        auto* child = form().findChild<Widget*>(QString::fromLatin1(objectName));
        EXPECT_NE(child, nullptr) << objectName;
        return child;
    }
    // Runs what the work queue holds, then the main thread's share of it.
    void settle();
    // The identifiers of the rows shown.
    std::vector<std::string> shownRuleIDs();
    int selectedRow();
    std::string rememberedRuleID(const std::string& profileID = kProfileID);

    // A clock that moves on a second at every reading, so that every stored
    // rule has a date of its own.
    std::atomic<std::int64_t> m_seconds = 1'700'000'000;
    platform::ScopedClockOverride m_clock{[this] { return static_cast<double>(++m_seconds); }};
    ScopedHome m_home;
    qm::EditorStores m_stores;
    std::shared_ptr<RecordingEditorHub> m_hub = std::make_shared<RecordingEditorHub>(m_stores);
    qm::BlockerProfilePtr m_profile;
    qm::BlockerProfilePtr m_otherProfile;
    platform::SerialQueue m_workQueue{"com.kestrelmoor.Quillmere.tests.editor"};
    std::unique_ptr<qm::CRViewController> m_page;
};

} // namespace qmtest
