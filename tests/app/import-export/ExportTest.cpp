// Exports through the hub: each file option, the synchronous forms, and the
// failures, which keep the old file and are told once.

#include "CompilerTestSupport.h"
#include "HubTestSupport.h"
#include "RecordingDelegate.h"
#include "app/import-export/HubFileDataHandler.h"
#include "model/ExportFile.h"
#include "model/Generator.h"
#include "platform/FileContents.h"
#include "platform/System.h"
#include "support/ChildTestProcess.h"
#include "support/ExportFileSamples.h"
#include "support/FileText.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/StoreFaults.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::ExportFile;
using qm::FileOperationEnd;
using qm::FileOption;
using qm::HubFileDataHandler;

constexpr char kProfileID[] = "p1";
constexpr char kEmptyProfileID[] = "p2";

using qmtest::readFile;

// Turns bytes into a string so they compare directly with file text.
std::string textOf(const qm::Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Sorted because directory iteration order is unspecified. Used to show that nothing besides the
// target is left in a folder.
std::vector<std::string> folderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Profile "p1" ("Work") with the sample rules, and "p2" ("A") without
// rules; the hub selects "p1".
class ExportTest : public qmtest::HubTest {
protected:
    // Before the stores open: a store held by another connection then fails
    // as busy without the wait of its time-out.
    static void SetUpTestSuite() { qmtest::installStoreFaultSeam(); }

    // The profiles and rules are written before the hub starts, then the hub settles and p1 is
    // selected. Each rule's ID is regenerated from its action and p1, so the sample rules belong
    // to p1.
    ExportTest()
    {
        leaveStateOfThisBuild();
        addProfile(kProfileID, "Work");
        auto rules = qmtest::sampleRules();
        for (const auto& rule : rules) {
            rule->setBlockerProfileID(std::string(kProfileID));
            rule->setRuleID(qm::Generator::customRuleID(rule->action(), kProfileID));
        }
        addCustomRules(rules);
        addProfile(kEmptyProfileID, "A");
        startHubAndSettle();
        select(kProfileID);
    }

    void select(const std::string& blockerProfileID)
    {
        // `value()` requires the profile to be stored.
        m_hub->setSelectedProfile(m_hub->database().getBlockerProfile(blockerProfileID).value());
    }

    // A new handler is made on each call with the current `m_delegate`. A test that replaces
    // `m_delegate` must call this afterwards so the new recorder sees the events.
    std::shared_ptr<HubFileDataHandler> handler()
    {
        auto made = HubFileDataHandler::make(m_hub);
        made->setDelegate(m_delegate);
        return made;
    }

    // Waits for the delegate's end of the operation; the main queue runs meanwhile.
    bool waitForEnd()
    {
        // True once the delegate has recorded at least one end.
        return settle([&] { return !m_delegate->ends().empty(); });
    }

    // The file of the stored profile and rules in the option's form.
    std::string expectedFile(const std::string& blockerProfileID, FileOption fileOption)
    {
        const auto profile = m_hub->database().getBlockerProfile(blockerProfileID).value();
        return textOf(*ExportFile::fileData(fileOption, *profile, customRules(blockerProfileID)));
    }

    qmtest::TempDir m_folder;
    // Replaced per case, so ends and thread flags from earlier cases do not carry over.
    std::shared_ptr<qmtest::RecordingDelegate> m_delegate =
        std::make_shared<qmtest::RecordingDelegate>();
};

// Each option gets a fresh recorder and its own file named by the option's number. The export must
// start once, succeed once, report both its start and its end off the main thread, write exactly
// the expected bytes and raise no alert.
TEST_F(ExportTest, ExportDataWritesTheSelectedProfileInEachFormOnAGlobalQueue)
{
    for (const auto option : {FileOption::profileWithCustomRules, FileOption::customRules,
                              FileOption::contentBlockerList}) {
        SCOPED_TRACE(static_cast<int>(option));
        m_delegate = std::make_shared<qmtest::RecordingDelegate>();
        const auto file = m_folder.path() / ("export-" + std::to_string(static_cast<int>(option)));
        handler()->exportData(file, option, false);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(m_delegate->started(), 1);
        EXPECT_EQ(m_delegate->ends(), std::vector<FileOperationEnd>{FileOperationEnd::succeeded()});
        EXPECT_EQ(m_delegate->onMainThread(), (std::vector<bool>{false, false}));
        EXPECT_EQ(readFile(file), expectedFile(kProfileID, option));
    }
    EXPECT_TRUE(m_alerts->alerts().empty());
}

// The file for a profile with no rules must be exactly 162 bytes.
TEST_F(ExportTest, AProfileWithoutRulesIsA162ByteFile)
{
    select(kEmptyProfileID);
    const auto file = m_folder.path() / "A.quillmere";
    handler()->exportData(file, FileOption::profileWithCustomRules, true);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(readFile(file).size(), 162u);
}

// Both forms overwrite "old" and return their result directly. Start and end are reported on the
// main thread for each, giving four flags. Only the two targets remain in the folder. The rules
// file keeps the order the rules were chosen in.
TEST_F(ExportTest, TheSynchronousFormsReplaceAFileBeforeReturning)
{
    const auto shared = m_folder.path() / "Profile.quillmere";
    const auto rules = m_folder.path() / "Rules.quillmere";
    std::ofstream(shared) << "old";
    std::ofstream(rules) << "old";

    EXPECT_TRUE(handler()->shareData(m_hub->selectedProfile(), shared,
                                     FileOption::profileWithCustomRules, false));
    EXPECT_EQ(readFile(shared), expectedFile(kProfileID, FileOption::profileWithCustomRules));
    const auto stored = customRules(kProfileID);
    const std::vector<qm::CustomRulePtr> chosen = {stored[2], stored[0]};
    EXPECT_TRUE(handler()->exportCustomRulesData(rules, chosen, false));
    EXPECT_EQ(readFile(rules), textOf(ExportFile::customRulesFile(chosen)));

    EXPECT_EQ(m_delegate->started(), 2);
    EXPECT_EQ(m_delegate->ends().size(), 2u);
    EXPECT_EQ(m_delegate->onMainThread(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(folderNames(m_folder.path()),
              (std::vector<std::string>{"Profile.quillmere", "Rules.quillmere"}));
}

// An export sweeps from its folder what exports killed before their rename
// left there; what may be another writer's, or is still being written, stays.
TEST_F(ExportTest, AnExportRemovesWhatKilledExportsLeftInItsFolder)
{
    // Stale means backdated by `kStaleTemporaryAge`. Only the stale entries named like a quillmere
    // export with a six-character suffix are expected to go. The fresh one, the .txt one and the
    // four-character one must stay.
    const auto target = m_folder.path() / "Profile.quillmere";
    const struct {
        std::string name;
        bool stale;
        bool removed;
    } leftovers[] = {
        {"Profile.quillmere.Ab12Cd", true, true}, {"Work.quillmere.Ef34Gh", true, true},
        {"Work.quillmere.Ij56Kl", false, false}, // an export that runs now
        {"notes.txt.Mn78Op", true, false},       // not an export's
        {"Work.quillmere.Qr90", true, false},    // not a temporary name
    };
    for (const auto& leftover : leftovers) {
        qmtest::writeFile(m_folder.path() / leftover.name, "part of an export");
        if (leftover.stale) {
            qmtest::makeOlderThan(m_folder.path() / leftover.name, platform::kStaleTemporaryAge);
        }
    }

    handler()->exportData(target, FileOption::profileWithCustomRules, false);
    ASSERT_TRUE(waitForEnd());

    EXPECT_EQ(readFile(target), expectedFile(kProfileID, FileOption::profileWithCustomRules));
    for (const auto& leftover : leftovers) {
        EXPECT_EQ(fs::exists(m_folder.path() / leftover.name), !leftover.removed) << leftover.name;
    }
}

// `reason` must match both the delegate's failed end and the alert's informative text.
struct FailureCase {
    std::string name;
    std::string_view reason;
    // Starts the export at the target; whether it said the file was written.
    std::function<std::optional<bool>(HubFileDataHandler&, const fs::path&)> run;
};

// Each failure keeps what was at the target, leaves nothing beside it, ends
// failed once with its reason and shows one alert with it on the main thread.
TEST_F(ExportTest, FailuresKeepTheOldFileAndAreToldOnce)
{
    const std::vector<FailureCase> cases = {
        {"a folder at the target", HubFileDataHandler::kFolderInTheWayReason,
         [&](HubFileDataHandler& handler, const fs::path& target) -> std::optional<bool> {
             // Replaces the old file with a folder holding a file, which must survive the failed
             // export.
             fs::remove(target);
             fs::create_directory(target);
             std::ofstream(target / "kept") << "kept";
             return handler.shareData(m_hub->selectedProfile(), target,
                                      FileOption::profileWithCustomRules, false);
         }},
        {"an unknown option", HubFileDataHandler::kUnknownOptionReason,
         [&](HubFileDataHandler& handler, const fs::path& target) -> std::optional<bool> {
             // A value cast to FileOption outside the three options used in these tests.
             return handler.shareData(m_hub->selectedProfile(), target, static_cast<FileOption>(4),
                                      false);
         }},
        {"a store busy in another process", HubFileDataHandler::kRulesUnreadableReason,
         [&](HubFileDataHandler& handler, const fs::path& target) -> std::optional<bool> {
             // Another connection holds an exclusive lock on the store, so reading the rules
             // fails. The fault seam makes the failure immediate.
             const qmtest::ScopedStoreLock lock(m_hub->database().path(),
                                                qmtest::StoreLock::exclusive);
             EXPECT_TRUE(lock.held());
             return handler.shareData(m_hub->selectedProfile(), target,
                                      FileOption::profileWithCustomRules, false);
         }},
        {"no profile to share", HubFileDataHandler::kNoProfileReason,
         [&](HubFileDataHandler& handler, const fs::path& target) -> std::optional<bool> {
             return handler.shareData(nullptr, target, FileOption::customRules, false);
         }},
        {"no selected profile", HubFileDataHandler::kNoProfileReason,
         [&](HubFileDataHandler& handler, const fs::path& target) -> std::optional<bool> {
             // `exportData` reports only through the delegate, hence nullopt. The selection is
             // restored by `select` at the end of the loop.
             m_hub->setSelectedProfile(nullptr);
             handler.exportData(target, FileOption::profileWithCustomRules, false);
             return std::nullopt;
         }},
    };
    for (const auto& [name, reason, run] : cases) {
        SCOPED_TRACE(name);
        const qmtest::TempDir folder;
        const auto target = folder.path() / "Profile.quillmere";
        std::ofstream(target) << "old";
        m_delegate = std::make_shared<qmtest::RecordingDelegate>();
        const auto alertsBefore = m_alerts->alerts().size();

        // Runs each case on a fresh handler built after the recorder was replaced.
        const auto written = run(*handler(), target);
        // False from the synchronous forms and nullopt from `exportData`, but never true.
        EXPECT_NE(written, std::optional<bool>(true));
        ASSERT_TRUE(waitForEnd());
        // The alert is waited for on its own, since it may arrive after the end.
        ASSERT_TRUE(settle([&] { return m_alerts->alerts().size() > alertsBefore; }));

        EXPECT_EQ(m_delegate->ends(),
                  std::vector<FileOperationEnd>{FileOperationEnd::failed(std::string(reason))});
        const auto alerts = m_alerts->alerts();
        ASSERT_EQ(alerts.size(), alertsBefore + 1);
        EXPECT_EQ(alerts.back().messageText, HubFileDataHandler::kExportFailedTitle);
        EXPECT_EQ(alerts.back().informativeText, std::string(reason));
        EXPECT_TRUE(m_alerts->allOnMainThread());
        // Holds whether the target is now a folder or still the old file: no temporary is left
        // beside it.
        EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"Profile.quillmere"});
        if (fs::is_directory(target)) {
            EXPECT_EQ(readFile(target / "kept"), "kept");
        } else {
            EXPECT_EQ(readFile(target), "old");
        }
        // Restores the selection cleared by the last case and the selection used by the rest.
        select(kProfileID);
    }
}

TEST_F(ExportTest, TheFailureIsToldInTheUsersLanguage)
{
    platform::SystemFacts facts;
    facts.firstPreferredLanguage = "ar";
    // Arabic becomes the first preferred language only while `arabic` lives. The alert title and
    // the failure reason must both come out in that language.
    const platform::ScopedSystemOverride arabic(facts);
    EXPECT_FALSE(
        handler()->shareData(nullptr, m_folder.path() / "file", FileOption::customRules, false));
    ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));
    EXPECT_EQ(m_alerts->alerts().back().messageText, "تعذّر تصدير الملف.");
    EXPECT_EQ(m_delegate->ends().back().reason, "لم يتم تحديد أي ملف شخصي.");
}

// A full device: the write fails in a process of its own, whose file size
// limit touches nothing else.
TEST_F(ExportTest, AFailedWriteKeepsTheOldFile)
{
    // The child runs the disabled test by its full name. The `DISABLED_` prefix keeps it out of
    // ordinary runs of this process.
    EXPECT_TRUE(
        qmtest::ChildTestProcess("ExportTest.DISABLED_FullDeviceInThisProcess").succeeded());
}

TEST_F(ExportTest, DISABLED_FullDeviceInThisProcess)
{
    const auto target = m_folder.path() / "Profile.quillmere";
    std::ofstream(target) << "old";
    {
        // The write limit holds only inside this block, so the share fails while writing. The
        // alert is waited for after the limit ends.
        const qmtest::ScopedFileSizeLimit fullDevice(4);
        EXPECT_FALSE(handler()->shareData(m_hub->selectedProfile(), target,
                                          FileOption::profileWithCustomRules, false));
    }
    ASSERT_TRUE(settle([&] { return !m_alerts->alerts().empty(); }));
    EXPECT_EQ(m_delegate->ends(), std::vector<FileOperationEnd>{FileOperationEnd::failed(
                                      std::string(HubFileDataHandler::kWriteFailedReason))});
    EXPECT_EQ(m_alerts->alerts().size(), 1u);
    // The failed write must leave the old contents and no temporary file beside them.
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(folderNames(m_folder.path()), std::vector<std::string>{"Profile.quillmere"});
}

} // namespace
