// Imports through the hub and the real import service: the merges of rule
// and profile files and how each import ends.

#include "HubTestSupport.h"
#include "ImportTestSupport.h"
#include "RecordingDelegate.h"
#include "app/core/AppController.h"
#include "app/core/DataImportedInfo.h"
#include "app/core/NotificationRecords.h"
#include "app/import-export/HubFileDataHandler.h"
#include "app/import-export/ImportConnection.h"
#include "app/import-export/ImportMerge.h"
#include "app/state/AppState.h"
#include "model/ExportFile.h"
#include "model/Generator.h"
#include "platform/Bundle.h"
#include "platform/System.h"
#include "services/archive-reader/ArchiveReaderProtocol.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "support/ExportFileSamples.h"
#include "support/ScopedEnvironment.h"
#include "support/StoreFaults.h"
#include "support/Stored.h"
#include "support/TempDir.h"
#include "support/XpcCall.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

using namespace importtest;
using platform::xpc::Value;

// Each case imports a rules file into a profile of its own that already holds the case's existing
// rows. It then checks the stored rows, the target's counter and the one kDataImported post.
TEST_F(ImportTest, RuleFilesMergeIntoTheSelectedProfile)
{
    struct Case {
        const char* name;
        std::vector<RuleRow> existing;
        std::vector<RuleRow> imported;
        // The setting for keeping imported names: 1 keeps them, 0 replaces them with "New Custom
        // Rule".
        std::int64_t importNames;
        std::vector<RuleRow> stored;
        // How much the target's counter grows. In these cases it grows by one per rule stored from
        // the file when names are kept, and not at all when names are dropped.
        std::int64_t counterGrowth;
        // The rules the service gives back: two list rules of one action read as one.
        std::size_t posted;
    };
    const RuleRow hide{BlockerAction::hideContent, "H", ""};
    const RuleRow renamedHide{BlockerAction::hideContent, "New Custom Rule", ""};
    const RuleRow mine{BlockerAction::blockWebsites, "Mine", "x.example"};
    // The website domains merge into the profile's existing list rule, which keeps its own name
    // "Mine" even when names are dropped. The file's domains come first, and a domain already
    // present is not repeated: a.example plus x.example gives "a.example,x.example". Two
    // block-websites rules in the file become one that keeps the first rule's name, with the later
    // rule's domains first.
    const Case cases[] = {
        {"no list rule, names kept",
         {},
         {hide, {BlockerAction::blockWebsites, "B", "a.example"}},
         1,
         {hide, {BlockerAction::blockWebsites, "B", "a.example"}},
         2,
         2},
        {"no list rule, names dropped",
         {},
         {hide, {BlockerAction::blockWebsites, "B", "a.example"}},
         0,
         {renamedHide, {BlockerAction::blockWebsites, "New Custom Rule", "a.example"}},
         0,
         2},
        {"merged into the profile's block-websites rule",
         {mine},
         {{BlockerAction::blockWebsites, "B", "a.example,x.example"}, hide},
         1,
         {hide, {BlockerAction::blockWebsites, "Mine", "a.example,x.example"}},
         2,
         2},
        {"merged, names dropped",
         {mine},
         {{BlockerAction::blockWebsites, "B", "b.example"}, hide},
         0,
         {renamedHide, {BlockerAction::blockWebsites, "Mine", "b.example,x.example"}},
         0,
         2},
        {"allow websites added beside block websites",
         {mine},
         {{BlockerAction::allowWebsites, "A", "b.example"}},
         1,
         {{BlockerAction::allowWebsites, "A", "b.example"}, mine},
         1,
         1},
        {"two block-websites rules in the file make one",
         {},
         {{BlockerAction::blockWebsites, "B1", "a.example"},
          {BlockerAction::blockWebsites, "B2", "c.example"}},
         1,
         {{BlockerAction::blockWebsites, "B1", "c.example,a.example"}},
         1,
         1},
        {"an empty file", {mine}, {}, 1, {mine}, 0, 0},
    };
    start();
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.name);
        // The profile from caseProfile is the one the import targets, as the checks on
        // blockerProfileID below require.
        const auto target = caseProfile(index, c.existing);
        // A new recorder for each case, so the count below covers only this case's post.
        const qmtest::NotificationRecorder recorder(
            {std::string(qm::notifications::kDataImported)});
        setImportNames(c.importNames);
        const auto before = counter(target);

        const auto end = import(fileOf(qm::ExportFile::customRulesFile(makeRules(c.imported))));

        EXPECT_EQ(end, FileOperationEnd::succeeded());
        // A rules import asks for confirmation once and shows no other alert.
        EXPECT_EQ(alertTitles(), std::vector<std::string>{kConfirmRules});
        const auto stored = customRules(target);
        EXPECT_EQ(rowsOf(stored), c.stored);
        for (const auto& rule : stored) {
            EXPECT_EQ(rule->blockerProfileID(), target);
            // A website-list rule, merged or new, carries the ID derived from its action and the
            // target profile.
            if (qm::isWebsiteListAction(rule->action())) {
                EXPECT_EQ(rule->ruleID(), qm::Generator::customRuleID(rule->action(), target));
            }
        }
        EXPECT_EQ(counter(target) - before, c.counterGrowth);
        ASSERT_EQ(recorder.count(std::string(qm::notifications::kDataImported)), 1u);
        const auto info = qm::DataImportedInfo::fromUserInfo(
            recorder.last(std::string(qm::notifications::kDataImported))->userInfo);
        ASSERT_TRUE(info);
        // The post reports file type 2, the target profile, and the rules the service gave back. A
        // file with two block-websites rules reports one rule.
        EXPECT_EQ(info->fileType, 2);
        EXPECT_EQ(info->blockerProfile->blockerProfileID(), target);
        EXPECT_EQ(info->customRules.size(), c.posted);
    }
}

// The secure actions need the content-blocker manager's services: below them
// the import leaves them out, from them on it keeps them.
TEST_F(ImportTest, SecureRulesComeInFromBrowserServicesVersionThree)
{
    const std::vector<RuleRow> rows = {{BlockerAction::blockContent, "Block", ""},
                                       {BlockerAction::secureWebsites, "Sites", "a.example"},
                                       {BlockerAction::secureContent, "Secure", ""}};
    // Each level of browser services is paired with the rows that are expected to be stored at
    // that level.
    const struct {
        qm::SafariServicesLevel level;
        std::vector<RuleRow> stored;
    } cases[] = {
        {qm::SafariServicesLevel::none, {rows[0]}},
        {qm::SafariServicesLevel::contentBlockerManager, rows},
    };
    start();
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(qm::rawValue(c.level));
        const auto target = caseProfile(index, {});
        // The level is set before each case's import, because the import decides by this level
        // which secure actions to keep.
        m_hub->setSafariServices(c.level);

        EXPECT_EQ(import(fileOf(qm::ExportFile::customRulesFile(makeRules(rows)))),
                  FileOperationEnd::succeeded());

        // With no browser services only the blockContent rule is stored. With the content-blocker
        // manager all three rules are stored.
        EXPECT_EQ(rowsOf(customRules(target)), c.stored);
    }
}

TEST_F(ImportTest, TheCounterThatGrowsIsTheTargetsWhileAnotherProfileIsSelected)
{
    start();
    // kOther is selected, but the examples are added to kWork.
    select(kOther);
    const auto work = counter(kWork);
    const auto other = counter(kOther);

    handler()->addExamplesToProfile(m_hub->database().getBlockerProfile(kWork).value());
    EXPECT_EQ(waitForEnd(), FileOperationEnd::succeeded());

    // Only the target's counter grows, by 6, one for each example rule.
    EXPECT_EQ(counter(kWork) - work, 6);
    EXPECT_EQ(counter(kOther), other);
    EXPECT_TRUE(m_alerts->alerts().empty()); // the examples ask nothing
}

TEST_F(ImportTest, ExamplesKeepTheirNamesUnlessMergedIntoAListRule)
{
    // The bundled examples are parsed directly, to get the rows the handler is expected to store.
    const auto examples = qm::ExportFile::parse(
        [] {
            std::ifstream stream(HubFileDataHandler::examplesURL(false), std::ios::binary);
            return qm::Bytes(std::istreambuf_iterator<char>(stream), {});
        }(),
        {kWork, true, 2, true});
    ASSERT_TRUE(examples && examples->customRules);
    start();
    // Names are set to be dropped, yet the first add keeps the examples' names, because the
    // profile has no list rules for them to merge into.
    setImportNames(0);

    handler()->addExamplesToProfile(m_hub->database().getBlockerProfile(kWork).value());
    EXPECT_EQ(waitForEnd(), FileOperationEnd::succeeded());
    EXPECT_EQ(rowsOf(customRules(kWork)), rowsOf(*examples->customRules));

    // Now the profile has list rules: the setting counts again.
    m_delegate = std::make_shared<qmtest::RecordingDelegate>();
    handler()->addExamplesToProfile(m_hub->database().getBlockerProfile(kWork).value());
    EXPECT_EQ(waitForEnd(), FileOperationEnd::succeeded());
    const auto stored = customRules(kWork);
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                            [](const auto& rule) { return rule->ruleName() == "New Custom Rule"; }),
              3); // the second copies of the three rules that are not list rules
    // The six first-round rules plus three new copies make 9. The other three example rules merge
    // into the list rules the first add created.
    EXPECT_EQ(stored.size(), 9u);
}

TEST_F(ImportTest, AProfileFileBecomesANewProfile)
{
    start();
    // The same profile file is imported once with names kept and once with names dropped, and each
    // import makes a new profile.
    for (const std::int64_t importNames : {1, 0}) {
        SCOPED_TRACE(importNames);
        m_delegate = std::make_shared<qmtest::RecordingDelegate>();
        // Marks the alerts so far as seen, so that alertTitles is compared with this round's
        // alerts alone.
        m_alertsSeen = m_alerts->alerts().size();
        const qmtest::NotificationRecorder recorder(
            {std::string(qm::notifications::kDataImported)});
        setImportNames(importNames);
        // The app state's profile counter is read before the import, to check that the import adds
        // exactly one.
        const auto profilesCounter = m_hub->appState().read(
            [](const qm::AppStateData& data) { return data.profilesCounter; });
        const auto rules = makeRules({{BlockerAction::hideContent, "H", ""},
                                      {BlockerAction::blockWebsites, "B", "a.example"}});

        EXPECT_EQ(
            import(fileOf(qm::ExportFile::profileFile(qmtest::numberedProfile("Imported"), rules))),
            FileOperationEnd::succeeded());

        EXPECT_EQ(alertTitles(), std::vector<std::string>{kConfirmProfile});
        const auto posted = recorder.last(std::string(qm::notifications::kDataImported));
        ASSERT_TRUE(posted);
        const auto info = qm::DataImportedInfo::fromUserInfo(posted->userInfo);
        ASSERT_TRUE(info);
        // File type 1 is a profile file. The new profile's ID comes from the post, since the
        // import creates that ID.
        EXPECT_EQ(info->fileType, 1);
        const auto id = info->blockerProfile->blockerProfileID().value_or("");
        ASSERT_NE(id, "");
        const auto stored = m_hub->database().getBlockerProfile(id).value();
        ASSERT_TRUE(stored);
        // Dropping names renames the profile as well as its rules.
        EXPECT_EQ(stored->name(), importNames ? "Imported" : "New Profile");
        EXPECT_EQ(stored->atAds(), 1);
        EXPECT_EQ(stored->active(), 0);
        EXPECT_EQ(rowsOf(customRules(id)),
                  importNames
                      ? rowsOf(rules)
                      : (std::vector<RuleRow>{
                            {BlockerAction::hideContent, "New Custom Rule", ""},
                            {BlockerAction::blockWebsites, "New Custom Rule", "a.example"}}));
        EXPECT_EQ(counter(id), 3);
        m_hub->appState().read([&](const qm::AppStateData& data) {
            EXPECT_EQ(data.profilesCounter, profilesCounter + 1);
        });
        // The new profile must reach the shared data's profile IDs and have compiled rules before
        // the round passes.
        EXPECT_TRUE(settle([&] {
            return storedSharedData().profileIDs().find(id) != std::string::npos &&
                   compiledRuleCount(id) > 0;
        }));
    }
}

TEST_F(ImportTest, EveryImportEndsOnceWithItsOutcome)
{
    // Each case makes the file to import and may arrange a hook before the import. It gives the
    // expected outcome and the alert titles, in order.
    struct Case {
        const char* name;
        std::function<fs::path()> file;
        std::function<void()> arrange;
        FileOperationEnd::Outcome outcome;
        std::vector<std::string> alerts;
    };
    const auto ruleFile = [this] {
        return fileOf(
            qm::ExportFile::customRulesFile(makeRules({{BlockerAction::hideContent, "H", ""}})));
    };
    // The outcomes that do not reach storage: cancelled, and failed before or after the confirm
    // alert. A file that cannot be classified fails with the invalid alert only, while a reply
    // that cannot be used fails after the confirm alert.
    const Case cases[] = {
        {"cancelled",
         ruleFile,
         [this] { m_alerts->answerWith(qm::kAlertSecondButtonReturn); },
         FileOperationEnd::Outcome::cancelled,
         {kConfirmRules}},
        {"not an import file",
         [this] { return fileOf(bytesOf("no file of ours")); },
         {},
         FileOperationEnd::Outcome::failed,
         {kInvalid}},
        {"a path that cannot be opened",
         [this] { return m_folder.path() / "missing.quillmere"; },
         {},
         FileOperationEnd::Outcome::failed,
         {kInvalid}},
        {"a FIFO",
         [this] {
             const auto fifo = m_folder.path() / "fifo.quillmere";
             // A FIFO with owner read and write. The import must fail on it with the invalid
             // alert.
             EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             return fifo;
         },
         {},
         FileOperationEnd::Outcome::failed,
         {kInvalid}},
        {"a parse that fails (nil, nil)",
         [this] {
             return fileOf(qmtest::handMadeExportFile(qm::ExportFile::kFormatVersion, 2,
                                                      std::nullopt, 1, {bytesOf("xx")}));
         },
         {},
         FileOperationEnd::Outcome::failed,
         {kConfirmRules, kInvalid}},
        {"a rule list none of whose elements reads as a rule",
         [this] {
             // The url-filter is a number and the action type is an array, so the only element
             // reads as no rule and the list holds no rules at all.
             return fileOf(bytesOf(R"([{"trigger":{"url-filter":5},"action":{"type":["block"]}}])"),
                           "list.json");
         },
         {},
         FileOperationEnd::Outcome::failed,
         {kConfirmRules, kInvalid}},
        {"a reply that does not fit: the file became a profile file after its classification",
         ruleFile,
         [this] {
             // The file is rewritten as a profile file while the confirm alert is shown, so the
             // reply carries a profile for a rules file. That reply does not fit, as the type-2
             // case with a profile in ImportReplyTest shows.
             m_alerts->setOnAlert([this](const qm::Alert&) {
                 // The same file, rewritten in place: the service reads it again.
                 writeFile(m_folder.path() / "Import.quillmere",
                           qm::ExportFile::profileFile(qmtest::numberedProfile("Swapped"), {}));
             });
         },
         FileOperationEnd::Outcome::failed,
         {kConfirmRules, kInvalid}},
        {"the profile deleted meanwhile",
         ruleFile,
         [this] {
             // The target is removed while the confirm alert is shown. The import then fails
             // without a second alert.
             m_alerts->setOnAlert([this](const qm::Alert&) { removeProfile(m_deleteOnAlert); });
         },
         FileOperationEnd::Outcome::failed,
         {kConfirmRules}},
    };
    start();
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.name);
        // Every case targets a profile of its own that holds one block-websites rule.
        const auto target =
            caseProfile(index, {{BlockerAction::blockWebsites, "Mine", "x.example"}});
        m_deleteOnAlert = target;
        // The alert answer and hook are reset at the start of each case, because the cancelled
        // case changes the answer and others install hooks.
        m_alerts->answerWith(qm::kAlertFirstButtonReturn);
        m_alerts->setOnAlert({});
        // The fixture recorder's count is taken as a baseline, so the check below shows that this
        // case posted nothing.
        const auto imported = m_recorder.count(std::string(qm::notifications::kDataImported));
        if (c.arrange) {
            c.arrange();
        }
        // Read after arrange and before the import, so the rows compared are those the import
        // found.
        const auto before = rowsOf(customRules(target));

        const auto end = import(c.file());

        EXPECT_EQ(end.outcome, c.outcome);
        EXPECT_EQ(alertTitles(), c.alerts);
        // Nothing stored: a deleted profile keeps no rules.
        EXPECT_EQ(rowsOf(customRules(target)), m_hub->database().getBlockerProfile(target).value()
                                                   ? before
                                                   : std::vector<RuleRow>{});
        // No case announces an import.
        EXPECT_EQ(m_recorder.count(std::string(qm::notifications::kDataImported)), imported);
    }
}

TEST_F(ImportTest, AServiceThatEndsWithoutReplyingEndsTheImportWithAnAlert)
{
    start();
    const auto libexec = m_folder.path() / "libexec";
    fs::create_directories(libexec);
    const auto service = libexec / "ArchiveReader";
    // A script that exits with status 3 and never replies stands in the place of the service.
    std::ofstream(service) << "#!/bin/sh\nexit 3\n";
    // Owner read, write and execute, so the script can be run.
    fs::permissions(service, fs::perms::owner_all);
    const qmtest::ScopedEnvironment environment("QUILLMERE_LIBEXEC", libexec.string());

    EXPECT_EQ(import(fileOf(bytesOf("anything"))).outcome, FileOperationEnd::Outcome::failed);
    // A service that ends without replying gives the failed alert, not the invalid one.
    EXPECT_EQ(alertTitles(), std::vector<std::string>{kFailed});

    // The outer optional shows that the callback ran, and the inner one holds the list. The
    // callback must run with no list.
    std::optional<std::optional<std::vector<std::string>>> lines;
    m_delegate = std::make_shared<qmtest::RecordingDelegate>();
    handler()->importWebsites(fileOf(bytesOf("a.example\n")),
                              [&](auto reply) { lines = std::move(reply); });
    EXPECT_EQ(waitForEnd().outcome, FileOperationEnd::Outcome::failed);
    ASSERT_TRUE(lines);
    EXPECT_FALSE(*lines);
}

// The disk fails when the import's rules commit: the profile keeps its old
// rules, no search rows are left for rules that are not there, nothing is
// announced, and the import ends as failed with its alert.
TEST_F(ImportTest, AnImportWhoseCommitFailsEndsWithItsAlertAndKeepsTheOldRules)
{
    // Before the stores open, so that their writes pass through the seam.
    qmtest::installStoreFaultSeam();
    start({{BlockerAction::hideContent, "Kept", ""}});
    const auto rulesBefore = rowsOf(customRules(kWork));
    const auto searchBefore = m_services.searchDatabase().getCustomRulesSearch(kWork).size();
    const qmtest::NotificationRecorder recorder({std::string(qm::notifications::kDataImported)});

    // Starts as succeeded, so a failed outcome below can only come from the import.
    FileOperationEnd end = FileOperationEnd::succeeded();
    {
        // One sync of the data journal fails with an fsync I/O error. struck confirms that the
        // fault actually fired during the import.
        const qmtest::ScopedStoreFault failing("data-journal", qmtest::FileOperation::sync, 1,
                                               SQLITE_IOERR_FSYNC);
        end = import(fileOf(qm::ExportFile::customRulesFile(makeRules(
            {{BlockerAction::hideContent, "A", ""}, {BlockerAction::hideContent, "B", ""}}))));
        EXPECT_TRUE(failing.struck());
    }

    EXPECT_EQ(end.outcome, FileOperationEnd::Outcome::failed);
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{kConfirmRules, kFailed}));
    EXPECT_EQ(rowsOf(customRules(kWork)), rulesBefore);
    // The number of search rows for the profile is unchanged, so no rows were left for the rules
    // that were rolled back.
    EXPECT_EQ(m_services.searchDatabase().getCustomRulesSearch(kWork).size(), searchBefore);
    EXPECT_EQ(recorder.count(std::string(qm::notifications::kDataImported)), 0u);
}

// Another connection holds the sync journal while an import commits: the
// rules (and the new profile) are stored and announced, and the person is
// told that iCloud does not have them yet, in the words every command uses.
TEST_F(ImportTest, AnImportStoredButNotJournalledIsToldAsAnyChangeIs)
{
    // Before the stores open, so that a held journal fails its writes at once.
    qmtest::installStoreFaultSeam();
    start();
    // Sync is turned on with journalling, so that each commit also writes the sync journal.
    m_services.syncOff().turnOnJournalled = true;
    const auto rules = makeRules({{BlockerAction::hideContent, "H", ""}});
    const struct {
        const char* name;
        qm::Bytes file;
        std::string confirm;
    } cases[] = {
        {"rules file", qm::ExportFile::customRulesFile(rules), kConfirmRules},
        {"profile file", qm::ExportFile::profileFile(qmtest::numberedProfile("Imported"), rules),
         kConfirmProfile},
    };
    std::size_t index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh profile. The profile-file case still makes a new profile of its
        // own.
        caseProfile(index++, {});
        const qmtest::NotificationRecorder recorder(
            {std::string(qm::notifications::kDataImported)});
        // Starts as cancelled, so success below must come from the import.
        FileOperationEnd end = FileOperationEnd::cancelled();
        {
            // The lock on the cloud database is held only while the import runs.
            const qmtest::ScopedStoreLock journal(m_services.cloudDatabase().path());
            ASSERT_TRUE(journal.held());
            end = import(fileOf(c.file));
        }

        EXPECT_EQ(end, FileOperationEnd::succeeded());
        const auto posted = recorder.last(std::string(qm::notifications::kDataImported));
        ASSERT_TRUE(posted);
        const auto info = qm::DataImportedInfo::fromUserInfo(posted->userInfo);
        ASSERT_TRUE(info);
        // The rules are stored in the profile named by the post, which for the profile file is the
        // new one.
        EXPECT_EQ(rowsOf(customRules(info->blockerProfile->blockerProfileID().value_or(""))),
                  rowsOf(rules));
        // The sync alert can arrive after the import ends, so the test waits for the second alert
        // before comparing the titles.
        ASSERT_TRUE(settle([&] { return alertTitles().size() == 2; }));
        EXPECT_EQ(alertTitles(),
                  (std::vector<std::string>{c.confirm,
                                            "The change could not be prepared for iCloud sync."}));
    }
}

// The store takes the profile's row and refuses its rules' rows: the import
// ends as failed and leaves no profile without its rules, and nothing is
// announced.
TEST_F(ImportTest, AProfileImportWhoseRulesAreRefusedLeavesNoProfile)
{
    start();
    const auto profilesBefore = m_hub->database().getBlockerProfiles().value().size();
    const qmtest::NotificationRecorder recorder({std::string(qm::notifications::kDataImported)});
    // A trigger makes every insert into CustomRules abort, while the profile row itself can still
    // be inserted.
    ASSERT_TRUE(runSql(m_hub->database().path(),
                       "CREATE TRIGGER refuse_rules BEFORE INSERT ON CustomRules "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    const auto end = import(fileOf(qm::ExportFile::profileFile(
        qmtest::numberedProfile("Imported"), makeRules({{BlockerAction::hideContent, "H", ""},
                                                        {BlockerAction::blockContent, "B", ""}}))));

    EXPECT_EQ(end.outcome, FileOperationEnd::Outcome::failed);
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{kConfirmProfile, kFailed}));
    // The number of profiles is unchanged, so the profile row was not kept without its rules.
    EXPECT_EQ(m_hub->database().getBlockerProfiles().value().size(), profilesBefore);
    EXPECT_EQ(recorder.count(std::string(qm::notifications::kDataImported)), 0u);
}

// A target profile that cannot be read is not taken for a deleted one: the
// import ends with its failure alert and stores nothing.
TEST_F(ImportTest, AnImportWhoseTargetCannotBeReadEndsWithItsAlert)
{
    start({{BlockerAction::hideContent, "Kept", ""}});
    const auto rulesBefore = rowsOf(customRules(kWork));
    const auto dataFile = m_hub->database().path();
    bool hidden = false;
    // On the first alert, the confirm alert, the profiles table is renamed. The target can then
    // not be read when the import looks it up after the confirmation; the flag keeps a later alert
    // from renaming it again.
    m_alerts->setOnAlert([&](const qm::Alert&) {
        if (!hidden) {
            hidden = runSql(dataFile, "ALTER TABLE BlockerProfiles RENAME TO Hidden");
        }
    });

    const auto end = import(fileOf(
        qm::ExportFile::customRulesFile(makeRules({{BlockerAction::hideContent, "A", ""}}))));
    // The hook refers to local variables, so it is cleared before they go out of scope.
    m_alerts->setOnAlert({});
    ASSERT_TRUE(hidden);
    // The table gets its name back before the checks below read the store.
    ASSERT_TRUE(runSql(dataFile, "ALTER TABLE Hidden RENAME TO BlockerProfiles"));

    EXPECT_EQ(end.outcome, FileOperationEnd::Outcome::failed);
    // Unlike a deleted profile, which fails with the confirm alert alone, an unreadable target
    // adds the failed alert.
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{kConfirmRules, kFailed}));
    EXPECT_EQ(rowsOf(customRules(kWork)), rulesBefore);
}

} // namespace
