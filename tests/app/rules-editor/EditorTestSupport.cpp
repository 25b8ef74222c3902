/*
 * Support for the rules-editor tests. RecordingEditorHub wraps a real StoreEditorHub. Its
 * CountingCommands pass every store call on to StoreCommands and count it as a read or a write.
 * The hub records reloads and alerts instead of acting on them, and answers alerts with set
 * responses. EditorTest stores two profiles and selects the first, builds the page on demand with
 * its own work queue, and uses settle() to drain that queue and Qt's events between steps. The
 * helpers add rules directly to the store and read back what the list shows.
 */
#include "EditorTestSupport.h"

#include "app/rules-editor/CRContainerViewController.h"
#include "app/rules-editor/CRSplitViewController.h"
#include "app/rules-editor/RuleListModel.h"
#include "app/rules-editor/RuleListView.h"
#include "app/rules-editor/SelectionMemory.h"
#include "support/Stored.h"

#include <QCoreApplication>

namespace qmtest {

// Unpacks the StoreSet into the base StoreCommands. Store failures are reported to the given
// teller, which is the hub itself.
RecordingEditorHub::CountingCommands::CountingCommands(qm::StoreSet stores,
                                                       qm::StoreFailureTeller& teller)
    : StoreCommands(stores.database, stores.dataWrapper, stores.searchDatabase, teller)
{
}

// Each write method bumps writes before forwarding, so a failed call still counts.
qm::StoreResult
RecordingEditorHub::CountingCommands::addProfile(const qm::BlockerProfilePtr& profile)
{
    ++writes;
    return StoreCommands::addProfile(profile);
}

qm::StoreResult RecordingEditorHub::CountingCommands::addProfileWithRules(
    const qm::BlockerProfilePtr& profile, const std::vector<qm::CustomRulePtr>& rules)
{
    ++writes;
    return StoreCommands::addProfileWithRules(profile, rules);
}

qm::StoredProfile
RecordingEditorHub::CountingCommands::updateProfile(const qm::BlockerProfilePtr& profile)
{
    ++writes;
    return StoreCommands::updateProfile(profile);
}

qm::StoreResult
RecordingEditorHub::CountingCommands::removeProfiles(const std::vector<std::string>& ids)
{
    ++writes;
    return StoreCommands::removeProfiles(ids);
}

qm::StoreResult
RecordingEditorHub::CountingCommands::addRules(const std::vector<qm::CustomRulePtr>& rules)
{
    ++writes;
    return StoreCommands::addRules(rules);
}

qm::StoreResult
RecordingEditorHub::CountingCommands::updateRules(const std::vector<qm::CustomRulePtr>& rules)
{
    ++writes;
    return StoreCommands::updateRules(rules);
}

qm::StoreResult
RecordingEditorHub::CountingCommands::removeRules(const std::vector<std::string>& ids)
{
    ++writes;
    return StoreCommands::removeRules(ids);
}

// Read methods bump reads the same way before forwarding.
std::optional<std::vector<qm::BlockerProfilePtr>> RecordingEditorHub::CountingCommands::profiles()
{
    ++reads;
    return StoreCommands::profiles();
}

std::optional<qm::BlockerProfilePtr>
RecordingEditorHub::CountingCommands::profile(std::string_view blockerProfileID)
{
    ++reads;
    return StoreCommands::profile(blockerProfileID);
}

std::optional<std::vector<qm::CustomRulePtr>>
RecordingEditorHub::CountingCommands::rules(std::string_view blockerProfileID)
{
    ++reads;
    return StoreCommands::rules(blockerProfileID);
}

std::optional<qm::CustomRulePtr> RecordingEditorHub::CountingCommands::rule(std::string_view ruleID)
{
    ++reads;
    return StoreCommands::rule(ruleID);
}

std::int64_t RecordingEditorHub::CountingCommands::rulesCount(std::string_view blockerProfileID)
{
    ++reads;
    return StoreCommands::rulesCount(blockerProfileID);
}

std::int64_t
RecordingEditorHub::CountingCommands::rulesCountByAction(std::string_view blockerProfileID,
                                                         qm::BlockerAction action)
{
    ++reads;
    return StoreCommands::rulesCountByAction(blockerProfileID, action);
}

// Pasting changes the store, so it counts as a write.
qm::StoreResult
RecordingEditorHub::CountingCommands::pasteRules(const std::string& blockerProfileID,
                                                 const qm::RulePlacement& place)
{
    ++writes;
    return StoreCommands::pasteRules(blockerProfileID, place);
}

// Search counts as a read.
std::vector<qm::CustomRulePtr>
RecordingEditorHub::CountingCommands::searchRules(std::string_view blockerProfileID,
                                                  std::string_view text)
{
    ++reads;
    return StoreCommands::searchRules(blockerProfileID, text);
}

// m_commands hands *this to CountingCommands as its failure teller, so store failures come back to
// this hub.
RecordingEditorHub::RecordingEditorHub(qm::EditorStores& stores)
    : StoreEditorHub(stores.stores(), nullptr)
    , m_commands(stores.stores(), *this)
{
}

std::vector<RecordingEditorHub::Reload> RecordingEditorHub::reloads() const
{
    // m_reloads is guarded by m_mutex, so callers get a copy taken under the lock rather than a
    // reference.
    std::lock_guard lock(m_mutex);
    return m_reloads;
}

// Records only the reload type, the operation and the rule IDs, and ignores the profile and the
// flag. A rule with no ID is recorded as an empty string.
void RecordingEditorHub::reloadProfileRules(const qm::BlockerProfilePtr&, qm::ReloadType reloadType,
                                            qm::ReloadOperation reloadOperation, bool,
                                            const std::vector<qm::CustomRulePtr>& customRules)
{
    Reload reload{reloadType, reloadOperation, {}};
    for (const auto& rule : customRules) {
        reload.ruleIDs.push_back(rule->ruleID().value_or(""));
    }
    // The entry is built before locking, so the lock only covers the push.
    std::lock_guard lock(m_mutex);
    m_reloads.push_back(std::move(reload));
}

// Records an informational alert with an OK button and answers at once with the first button, if a
// handler is given.
void RecordingEditorHub::showOkayAlert(
    const std::string& message, const std::optional<std::string>& information,
    const std::function<void(qm::ModalResponse)>& completionHandler)
{
    m_alerts.push_back({qm::AlertStyle::informational, message, information, {"OK"}});
    if (completionHandler) {
        completionHandler(qm::kAlertFirstButtonReturn);
    }
}

void RecordingEditorHub::showDeleteAlert(
    const std::string& message, const std::string& information,
    const std::function<void(qm::ModalResponse)>& completionHandler)
{
    // The answer is whatever m_deleteResponse holds. The handler is called without a check, so it
    // must not be empty, since calling an empty std::function throws std::bad_function_call.
    m_alerts.push_back({qm::AlertStyle::warning, message, information, {"Delete", "Cancel"}});
    completionHandler(m_deleteResponse);
}

namespace {

qm::BlockerProfilePtr makeProfile(const std::string& profileID, const std::string& name)
{
    auto profile = std::make_shared<qm::BlockerProfile>();
    profile->setBlockerProfileID(profileID);
    profile->setName(name);
    return profile;
}

} // namespace

// Both profiles are written straight through the store wrapper, not through the hub, and the first
// one is then selected.
EditorTest::EditorTest()
    : m_profile(makeProfile(kProfileID, "First"))
    , m_otherProfile(makeProfile(kOtherProfileID, "Second"))
{
    EXPECT_STORED(m_stores.wrapper().addBlockerProfilesDetails({m_profile, m_otherProfile}));
    m_hub->setSelectedProfile(m_profile);
}

EditorTest::~EditorTest()
{
    // The page is destroyed first, and settle() then runs its deferred deletions and queued work
    // before the rest of the fixture is torn down.
    m_page.reset();
    settle();
}

void FakeFileDataHandler::addExamplesToProfile(const qm::BlockerProfilePtr& profile)
{
    // A null profile, or one with no ID, is recorded as an empty string.
    examplesProfileIDs.push_back(profile ? profile->blockerProfileID().value_or("") : "");
    // The delegate is weakly held: if it is gone, nothing is reported. Otherwise it sees a start
    // and an end, with examplesEnd as the result.
    if (const auto delegate = m_delegate.lock()) {
        delegate->fileOperationStarted();
        delegate->fileOperationEnded(examplesEnd);
    }
}

// Builds one rule per spec for the given profile and writes them straight to the store, skipping
// the hub. The active flag is stored as 1 or 0, and the built rules are returned.
std::vector<qm::CustomRulePtr> EditorTest::addRules(const std::string& profileID,
                                                    const std::vector<RuleSpec>& specs)
{
    std::vector<qm::CustomRulePtr> rules;
    for (const auto& spec : specs) {
        auto rule = std::make_shared<qm::CustomRule>();
        rule->setRuleID(spec.ruleID);
        rule->setBlockerProfileID(profileID);
        rule->setRuleName(spec.name);
        rule->setAction(spec.action);
        rule->setFilter(spec.filter);
        rule->setActive(spec.active ? 1 : 0);
        rules.push_back(std::move(rule));
    }
    EXPECT_STORED(m_stores.wrapper().addCustomRulesDetails(rules));
    return rules;
}

std::vector<qm::CustomRulePtr> EditorTest::addNumberedRules(const std::string& profileID, int count,
                                                            const std::string& prefix)
{
    std::vector<RuleSpec> specs;
    for (int index = 0; index < count; ++index) {
        // For example, count 3 with prefix "o" gives IDs o0, o1 and o2, named "Rule 0" to "Rule
        // 2".
        specs.push_back({prefix + std::to_string(index), "Rule " + std::to_string(index)});
    }
    return addRules(profileID, specs);
}

qm::CRViewController& EditorTest::showPage(qm::ListOptions options)
{
    // Any work queue in the caller's options is replaced with the fixture's own, so settle() can
    // drain it.
    options.workQueue = &m_workQueue;
    m_page = std::make_unique<qm::CRViewController>(m_hub, options);
    m_page->resize(760, 600);
    m_page->show();
    settle();
    return *m_page;
}

qm::CRListViewController& EditorTest::list()
{
    return *m_page->listViewController();
}

qm::CRAddViewController& EditorTest::form()
{
    return *m_page->splitViewController()->containerViewController()->crAddViewController();
}

void EditorTest::settle()
{
    // Three rounds, because running queued work or events can post more of either. sync with an
    // empty task waits for every task already queued.
    for (int round = 0; round < 3; ++round) {
        m_workQueue.sync([] {});
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

std::vector<std::string> EditorTest::shownRuleIDs()
{
    std::vector<std::string> identifiers;
    for (const auto& rule : list().customRules()) {
        // A rule with no ID shows as an empty string.
        identifiers.push_back(rule->ruleID().value_or(""));
    }
    return identifiers;
}

int EditorTest::selectedRow()
{
    return list().tableView()->selectedRow();
}

std::string EditorTest::rememberedRuleID(const std::string& profileID)
{
    return qm::rememberedRuleID(m_stores.appState(), profileID).value_or("<none>");
}

} // namespace qmtest
