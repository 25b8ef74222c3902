// Imports through the hub and the real import service: the merges of rule
// and profile files, how each import ends, the examples and website lists.

#include "HubTestSupport.h"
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
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sqlite3.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::xpc::Value;
using qm::BlockerAction;
using qm::FileOperationEnd;
using qm::HubFileDataHandler;

constexpr char kWork[] = "p1";
constexpr char kOther[] = "p2";

// A rule as the tests compare them.
struct RuleRow {
    BlockerAction action;
    std::string name;
    std::string domains;
    friend bool operator<(const RuleRow& a, const RuleRow& b)
    {
        return std::tie(a.action, a.name, a.domains) < std::tie(b.action, b.name, b.domains);
    }
    friend bool operator==(const RuleRow&, const RuleRow&) = default;
};

std::ostream& operator<<(std::ostream& stream, const RuleRow& row)
{
    return stream << "{" << qm::rawValue(row.action) << ", " << row.name << ", " << row.domains
                  << "}";
}

qm::CustomRulePtr makeRule(const RuleRow& row)
{
    auto rule = std::make_shared<qm::CustomRule>();
    rule->setAction(row.action);
    rule->setRuleName(row.name);
    rule->setFilter(qm::isWebsiteListAction(row.action) ? ".*" : "ads");
    // A hide rule the browser can use.
    if (row.action == BlockerAction::hideContent) {
        rule->setSelector(".ad");
    }
    rule->setDomainType(row.domains.empty() ? qm::BlockerDomainType::allWebsites
                                            : qm::BlockerDomainType::specifiedWebsites);
    if (!row.domains.empty()) {
        rule->setDomains(row.domains);
    }
    rule->setActive(1);
    return rule;
}

std::vector<qm::CustomRulePtr> makeRules(const std::vector<RuleRow>& rows)
{
    std::vector<qm::CustomRulePtr> rules;
    for (const auto& row : rows) {
        rules.push_back(makeRule(row));
    }
    return rules;
}

std::vector<RuleRow> rowsOf(const std::vector<qm::CustomRulePtr>& rules)
{
    std::vector<RuleRow> rows;
    for (const auto& rule : rules) {
        rows.push_back(
            {rule->action(), rule->ruleName().value_or(""), rule->domains().value_or("")});
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

using qmtest::bytesOf;
using qmtest::writeFile;

// Children of this process that ended and were not reaped.
int zombieChildren()
{
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        // A process may end while it is read: its file then reads as nothing.
        std::FILE* stat = std::fopen((entry.path() / "stat").c_str(), "r");
        if (!stat) {
            continue;
        }
        char text[512] = {};
        const bool read = std::fgets(text, sizeof text, stat) != nullptr;
        std::fclose(stat);
        const char* close = read ? std::strrchr(text, ')') : nullptr;
        char state = 0;
        int parent = 0;
        if (close && std::sscanf(close + 1, " %c %d", &state, &parent) == 2 &&
            parent == ::getpid() && state == 'Z') {
            ++zombies;
        }
    }
    return zombies;
}

// A libexec folder whose ArchiveReader runs the bundle's own with its log
// from the info level in the file; this process's standard error and
// environment stay as they are.
fs::path serviceLoggingTo(const fs::path& folder, const fs::path& log)
{
    const auto service = platform::Bundle::helperExecutable("ArchiveReader");
    const auto libexec = folder / "logging-libexec";
    fs::create_directories(libexec);
    const auto wrapper = libexec / "ArchiveReader";
    std::ofstream(wrapper) << "#!/bin/sh\nQUILLMERE_LOG_LEVEL=info exec '" << service.string()
                           << "' 2>'" << log.string() << "'\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    return libexec;
}

class RightToLeft final : public qm::LayoutDirection {
public:
    bool isRightToLeft() const override { return true; }
};

// Profiles "p1" ("Work", selected) and "p2" ("Other"), the import service
// of the bundle, recorded alerts, ends and "dataImported".
class ImportTest : public qmtest::HubTest {
protected:
    ImportTest() { leaveStateOfThisBuild(); }

    void start(const std::vector<RuleRow>& workRules = {}, const char* active = nullptr)
    {
        addProfile(kWork, "Work");
        addProfile(kOther, "Other");
        auto rules = makeRules(workRules);
        for (const auto& rule : rules) {
            rule->setBlockerProfileID(std::string(kWork));
            rule->setRuleID(qm::Generator::customRuleID(rule->action(), kWork));
        }
        addCustomRules(rules);
        if (active) {
            storeActiveProfileID(active);
        }
        startHubAndSettle();
        select(kWork);
    }

    // A profile of its own for one case of a table, with the rules, selected;
    // the ends and alerts recorded from here on.
    std::string caseProfile(std::size_t index, const std::vector<RuleRow>& rows)
    {
        const auto id = "case" + std::to_string(index);
        auto profile = std::make_shared<qm::BlockerProfile>();
        profile->setBlockerProfileID(id);
        profile->setName(id);
        EXPECT_STORED(m_hub->dataWrapper().addBlockerProfilesDetails({profile}));
        auto rules = makeRules(rows);
        for (const auto& rule : rules) {
            rule->setBlockerProfileID(id);
            rule->setRuleID(qm::Generator::customRuleID(rule->action(), id));
        }
        EXPECT_STORED(m_hub->dataWrapper().addCustomRulesDetails(rules));
        select(id);
        m_delegate = std::make_shared<qmtest::RecordingDelegate>();
        m_alertsSeen = m_alerts->alerts().size();
        return id;
    }

    void select(const std::string& blockerProfileID)
    {
        m_hub->setSelectedProfile(m_hub->database().getBlockerProfile(blockerProfileID).value());
    }

    void setImportNames(std::int64_t value)
    {
        m_hub->appState().update(
            [&](qm::AppStateData& data) { data.preferences.set("importNames", value); });
    }

    std::int64_t counter(const std::string& blockerProfileID)
    {
        return m_hub->appState().read([&](const qm::AppStateData& data) {
            const auto* value = data.crCounter.find(blockerProfileID);
            return value ? value->integerValue().value_or(-1) : 0;
        });
    }

    std::shared_ptr<HubFileDataHandler> handler(std::shared_ptr<qm::LayoutDirection> layout = {})
    {
        auto made = HubFileDataHandler::make(m_hub, std::move(layout));
        made->setDelegate(m_delegate);
        return made;
    }

    fs::path fileOf(const qm::Bytes& bytes, const std::string& name = "Import.quillmere")
    {
        const auto file = m_folder.path() / name;
        writeFile(file, bytes);
        return file;
    }

    // Imports the file (confirmed unless alerts say otherwise) and waits
    // for its end and for the reaping of the service.
    FileOperationEnd import(const fs::path& file)
    {
        handler()->importData(file);
        return waitForEnd();
    }

    FileOperationEnd waitForEnd()
    {
        EXPECT_TRUE(settle([&] { return !m_delegate->ends().empty(); }));
        // What queued work remains (an alert, the reaping) runs out.
        EXPECT_TRUE(settle([&] { return zombieChildren() == 0; }));
        m_main.pump();
        EXPECT_EQ(m_delegate->started(), 1);
        EXPECT_EQ(m_delegate->ends().size(), 1u);
        return m_delegate->ends().empty() ? FileOperationEnd::cancelled()
                                          : m_delegate->ends().front();
    }

    std::vector<std::string> alertTitles() const
    {
        std::vector<std::string> titles;
        const auto alerts = m_alerts->alerts();
        for (auto alert = alerts.begin() + static_cast<std::ptrdiff_t>(m_alertsSeen);
             alert != alerts.end(); ++alert) {
            titles.push_back(alert->messageText);
        }
        return titles;
    }

    qmtest::TempDir m_folder;
    std::size_t m_alertsSeen = 0;
    std::string m_deleteOnAlert;
    std::shared_ptr<qmtest::RecordingDelegate> m_delegate =
        std::make_shared<qmtest::RecordingDelegate>();
    qmtest::NotificationRecorder m_recorder{{std::string(qm::notifications::kDataImported)}};
};

const std::string kConfirmRules(HubFileDataHandler::kImportRulesTitle);
const std::string kConfirmProfile(HubFileDataHandler::kImportProfileTitle);
const std::string kInvalid(HubFileDataHandler::kInvalidFileTitle);
const std::string kFailed(HubFileDataHandler::kImportFailedTitle);

// Runs the statements on a connection of their own; whether they all ran.
bool runSql(const fs::path& file, const char* sql)
{
    sqlite3* connection = nullptr;
    const bool ran = sqlite3_open(file.c_str(), &connection) == SQLITE_OK &&
                     sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(connection);
    return ran;
}

TEST_F(ImportTest, RuleFilesMergeIntoTheSelectedProfile)
{
    struct Case {
        const char* name;
        std::vector<RuleRow> existing;
        std::vector<RuleRow> imported;
        std::int64_t importNames;
        std::vector<RuleRow> stored;
        std::int64_t counterGrowth;
        // The rules the service gives back: two list rules of one action read as one.
        std::size_t posted;
    };
    const RuleRow hide{BlockerAction::hideContent, "H", ""};
    const RuleRow renamedHide{BlockerAction::hideContent, "New Custom Rule", ""};
    const RuleRow mine{BlockerAction::blockWebsites, "Mine", "x.example"};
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
        const auto target = caseProfile(index, c.existing);
        const qmtest::NotificationRecorder recorder(
            {std::string(qm::notifications::kDataImported)});
        setImportNames(c.importNames);
        const auto before = counter(target);

        const auto end = import(fileOf(qm::ExportFile::customRulesFile(makeRules(c.imported))));

        EXPECT_EQ(end, FileOperationEnd::succeeded());
        EXPECT_EQ(alertTitles(), std::vector<std::string>{kConfirmRules});
        const auto stored = customRules(target);
        EXPECT_EQ(rowsOf(stored), c.stored);
        for (const auto& rule : stored) {
            EXPECT_EQ(rule->blockerProfileID(), target);
            if (qm::isWebsiteListAction(rule->action())) {
                EXPECT_EQ(rule->ruleID(), qm::Generator::customRuleID(rule->action(), target));
            }
        }
        EXPECT_EQ(counter(target) - before, c.counterGrowth);
        ASSERT_EQ(recorder.count(std::string(qm::notifications::kDataImported)), 1u);
        const auto info = qm::DataImportedInfo::fromUserInfo(
            recorder.last(std::string(qm::notifications::kDataImported))->userInfo);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->fileType, 2);
        EXPECT_EQ(info->blockerProfile->blockerProfileID(), target);
        EXPECT_EQ(info->customRules.size(), c.posted);
    }
}

// The secure actions need browser services above version 2: at 2 the import
// leaves them out, from 3 on it keeps them.
TEST_F(ImportTest, SecureRulesComeInFromBrowserServicesVersionThree)
{
    const std::vector<RuleRow> rows = {{BlockerAction::blockContent, "Block", ""},
                                       {BlockerAction::secureWebsites, "Sites", "a.example"},
                                       {BlockerAction::secureContent, "Secure", ""}};
    const struct {
        std::int64_t version;
        std::vector<RuleRow> stored;
    } cases[] = {
        {2, {rows[0]}},
        {3, rows},
    };
    start();
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.version);
        const auto target = caseProfile(index, {});
        m_hub->setSafariServices(c.version);

        EXPECT_EQ(import(fileOf(qm::ExportFile::customRulesFile(makeRules(rows)))),
                  FileOperationEnd::succeeded());

        EXPECT_EQ(rowsOf(customRules(target)), c.stored);
    }
}

TEST_F(ImportTest, TheCounterThatGrowsIsTheTargetsWhileAnotherProfileIsSelected)
{
    start();
    select(kOther);
    const auto work = counter(kWork);
    const auto other = counter(kOther);

    handler()->addExamplesToProfile(m_hub->database().getBlockerProfile(kWork).value());
    EXPECT_EQ(waitForEnd(), FileOperationEnd::succeeded());

    EXPECT_EQ(counter(kWork) - work, 6);
    EXPECT_EQ(counter(kOther), other);
    EXPECT_TRUE(m_alerts->alerts().empty()); // the examples ask nothing
}

TEST_F(ImportTest, ExamplesKeepTheirNamesUnlessMergedIntoAListRule)
{
    const auto examples = qm::ExportFile::parse(
        [] {
            std::ifstream stream(HubFileDataHandler::examplesURL(false), std::ios::binary);
            return qm::Bytes(std::istreambuf_iterator<char>(stream), {});
        }(),
        {kWork, true, 2, true});
    ASSERT_TRUE(examples && examples->customRules);
    start();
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
    EXPECT_EQ(stored.size(), 9u);
}

TEST_F(ImportTest, AProfileFileBecomesANewProfile)
{
    start();
    for (const std::int64_t importNames : {1, 0}) {
        SCOPED_TRACE(importNames);
        m_delegate = std::make_shared<qmtest::RecordingDelegate>();
        m_alertsSeen = m_alerts->alerts().size();
        const qmtest::NotificationRecorder recorder(
            {std::string(qm::notifications::kDataImported)});
        setImportNames(importNames);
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
        EXPECT_EQ(info->fileType, 1);
        const auto id = info->blockerProfile->blockerProfileID().value_or("");
        ASSERT_NE(id, "");
        const auto stored = m_hub->database().getBlockerProfile(id).value();
        ASSERT_TRUE(stored);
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
        EXPECT_TRUE(settle([&] {
            return storedSharedData().profileIDs().find(id) != std::string::npos &&
                   compiledRuleCount(id) > 0;
        }));
    }
}

TEST_F(ImportTest, EveryImportEndsOnceWithItsOutcome)
{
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
        {"a reply that does not fit: the file became a profile file after its classification",
         ruleFile,
         [this] {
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
             m_alerts->setOnAlert([this](const qm::Alert&) { removeProfile(m_deleteOnAlert); });
         },
         FileOperationEnd::Outcome::failed,
         {kConfirmRules}},
    };
    start();
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.name);
        const auto target =
            caseProfile(index, {{BlockerAction::blockWebsites, "Mine", "x.example"}});
        m_deleteOnAlert = target;
        m_alerts->answerWith(qm::kAlertFirstButtonReturn);
        m_alerts->setOnAlert({});
        const auto imported = m_recorder.count(std::string(qm::notifications::kDataImported));
        if (c.arrange) {
            c.arrange();
        }
        const auto before = rowsOf(customRules(target));

        const auto end = import(c.file());

        EXPECT_EQ(end.outcome, c.outcome);
        EXPECT_EQ(alertTitles(), c.alerts);
        // Nothing stored: a deleted profile keeps no rules.
        EXPECT_EQ(rowsOf(customRules(target)), m_hub->database().getBlockerProfile(target).value()
                                                   ? before
                                                   : std::vector<RuleRow>{});
        EXPECT_EQ(m_recorder.count(std::string(qm::notifications::kDataImported)), imported);
    }
}

TEST_F(ImportTest, AServiceThatEndsWithoutReplyingEndsTheImportWithAnAlert)
{
    start();
    const auto libexec = m_folder.path() / "libexec";
    fs::create_directories(libexec);
    const auto service = libexec / "ArchiveReader";
    std::ofstream(service) << "#!/bin/sh\nexit 3\n";
    fs::permissions(service, fs::perms::owner_all);
    const qmtest::ScopedEnvironment environment("QUILLMERE_LIBEXEC", libexec.string());

    EXPECT_EQ(import(fileOf(bytesOf("anything"))).outcome, FileOperationEnd::Outcome::failed);
    EXPECT_EQ(alertTitles(), std::vector<std::string>{kFailed});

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

    FileOperationEnd end = FileOperationEnd::succeeded();
    {
        const qmtest::ScopedStoreFault failing("data-journal", qmtest::FileOperation::sync, 1,
                                               SQLITE_IOERR_FSYNC);
        end = import(fileOf(qm::ExportFile::customRulesFile(makeRules(
            {{BlockerAction::hideContent, "A", ""}, {BlockerAction::hideContent, "B", ""}}))));
        EXPECT_TRUE(failing.struck());
    }

    EXPECT_EQ(end.outcome, FileOperationEnd::Outcome::failed);
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{kConfirmRules, kFailed}));
    EXPECT_EQ(rowsOf(customRules(kWork)), rulesBefore);
    EXPECT_EQ(m_services.searchDatabase().getCustomRulesSearch(kWork).size(), searchBefore);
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
    m_alerts->setOnAlert([&](const qm::Alert&) {
        if (!hidden) {
            hidden = runSql(dataFile, "ALTER TABLE BlockerProfiles RENAME TO Hidden");
        }
    });

    const auto end = import(fileOf(
        qm::ExportFile::customRulesFile(makeRules({{BlockerAction::hideContent, "A", ""}}))));
    m_alerts->setOnAlert({});
    ASSERT_TRUE(hidden);
    ASSERT_TRUE(runSql(dataFile, "ALTER TABLE Hidden RENAME TO BlockerProfiles"));

    EXPECT_EQ(end.outcome, FileOperationEnd::Outcome::failed);
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{kConfirmRules, kFailed}));
    EXPECT_EQ(rowsOf(customRules(kWork)), rulesBefore);
}

TEST_F(ImportTest, ARuleListImportsTheRulesItCanRead)
{
    start();
    auto list = nlohmann::json::parse(qm::ExportFile::contentBlockerList(
        makeRules({{BlockerAction::blockWebsites, "B", "a.example"},
                   {BlockerAction::hideContent, "H", ""}})));
    list.push_back({{"action", {{"type", "block"}}}, {"trigger", {{"url-filter", 5}}}});
    list.push_back({{"action", {{"type", "block"}}}, {"trigger", {{"url-filter", true}}}});
    const auto serviceLog = m_folder.path() / "service.log";
    {
        const qmtest::ScopedEnvironment libexec(
            "QUILLMERE_LIBEXEC", serviceLoggingTo(m_folder.path(), serviceLog).string());
        EXPECT_EQ(import(fileOf(bytesOf(list.dump()), "list.json")), FileOperationEnd::succeeded());
    }

    std::ifstream logged(serviceLog);
    const std::string loggedText(std::istreambuf_iterator<char>(logged), {});
    EXPECT_NE(loggedText.find("Rule list elements that are not rules were left out: 2"),
              std::string::npos)
        << loggedText;
    EXPECT_EQ(
        rowsOf(customRules(kWork)),
        (std::vector<RuleRow>{{BlockerAction::hideContent, "New Custom Rule", ""},
                              {BlockerAction::blockWebsites, "New Custom Rule", "a.example"}}));
}

// A profile exported as a rule list comes back into a fresh profile as the
// same rules: the website lists as the rules of their actions, with their
// websites in order, and a list that exports the same rule objects.
TEST_F(ImportTest, AnExportedRuleListImportsBackAsTheSameRules)
{
    start({{BlockerAction::allowWebsites, "A", "*a.example,b.example"},
           {BlockerAction::blockWebsites, "B", "c.example,*d.example"},
           {BlockerAction::secureWebsites, "S", "e.example"},
           {BlockerAction::hideContent, "H", ""},
           {BlockerAction::blockContent, "C", "f.example"}});
    const auto exportList = [this](const std::string& blockerProfileID) {
        select(blockerProfileID);
        m_delegate = std::make_shared<qmtest::RecordingDelegate>();
        const auto file = m_folder.path() / (blockerProfileID + ".json");
        handler()->exportData(file, qm::FileOption::contentBlockerList, false);
        EXPECT_EQ(waitForEnd(), FileOperationEnd::succeeded());
        std::ifstream stream(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    };
    // What a rule list keeps of a rule: all but its name.
    const auto contentOf = [](const std::vector<qm::CustomRulePtr>& rules) {
        std::vector<std::tuple<std::int64_t, std::string, std::int64_t, std::string>> content;
        for (const auto& rule : rules) {
            content.emplace_back(qm::rawValue(rule->action()), rule->filter().value_or(""),
                                 qm::rawValue(rule->domainType()), rule->domains().value_or(""));
        }
        std::sort(content.begin(), content.end());
        return content;
    };
    const auto list = exportList(kWork);
    select(kOther);
    m_delegate = std::make_shared<qmtest::RecordingDelegate>();

    EXPECT_EQ(import(fileOf(bytesOf(list), "list.json")), FileOperationEnd::succeeded());

    const auto imported = customRules(kOther);
    EXPECT_EQ(contentOf(imported), contentOf(customRules(kWork)));
    for (const auto& rule : imported) {
        if (qm::isWebsiteListAction(rule->action())) {
            EXPECT_EQ(rule->ruleID(), qm::Generator::customRuleID(rule->action(), kOther));
        }
    }
    const auto objectsOf = [](const std::string& text) {
        auto objects = nlohmann::json::parse(text).get<std::vector<nlohmann::json>>();
        std::sort(objects.begin(), objects.end());
        return objects;
    };
    EXPECT_EQ(objectsOf(exportList(kOther)), objectsOf(list));
}

TEST_F(ImportTest, AnImportIntoTheActiveProfileReachesTheBrowser)
{
    start({}, kWork);
    auto probe = makeRule({BlockerAction::blockContent, "Probe", ""});
    probe->setFilter("quillmere-import-probe");

    EXPECT_EQ(import(fileOf(qm::ExportFile::customRulesFile({probe}))),
              FileOperationEnd::succeeded());

    EXPECT_TRUE(settle([] {
        const auto list = appliedList();
        return list && list->find("quillmere-import-probe") != std::string::npos;
    }));
}

// Enabled rules the browser cannot use (an expression WebKit refuses, a type
// it does not know) are stored turned off and named as the import ends, in one
// run of the browser; the profile's list is one the browser applies, also
// after the profile's next change.
TEST_F(ImportTest, RulesTheBrowserCannotUseAreAddedTurnedOffAndNamed)
{
    start({}, kWork);
    const auto withFilter = [](const char* name, const char* filter) {
        auto rule = makeRule({BlockerAction::blockContent, name, ""});
        rule->setFilter(filter);
        return rule;
    };
    auto badType = withFilter("Bad type", "quillmere-import-bad-type");
    badType->setResources("image,scr\"ipt");
    auto alreadyOff = withFilter("Already off", "ads{3}");
    alreadyOff->setActive(0);
    const std::vector<qm::CustomRulePtr> rules = {withFilter("Good", "quillmere-import-good"),
                                                  withFilter("Bad expression", "ads{2}"), badType,
                                                  alreadyOff};

    EXPECT_EQ(import(fileOf(qm::ExportFile::customRulesFile(rules))),
              FileOperationEnd::succeeded());

    EXPECT_EQ(alertTitles(),
              (std::vector<std::string>{kConfirmRules,
                                        "2 rules the browser can't use were added turned off: "
                                        "Bad expression, Bad type"}));
    std::map<std::string, std::int64_t> active;
    for (const auto& rule : customRules(kWork)) {
        active[rule->ruleName().value_or("")] = rule->active();
    }
    EXPECT_EQ(active,
              (std::map<std::string, std::int64_t>{
                  {"Already off", 0}, {"Bad expression", 0}, {"Bad type", 0}, {"Good", 1}}));
    EXPECT_TRUE(settle([] {
        const auto list = appliedList();
        return list && list->find("quillmere-import-good") != std::string::npos;
    }));

    auto next = withFilter("Next", "quillmere-import-next");
    next->setBlockerProfileID(std::string(kWork));
    next->setRuleID(qm::Generator::customRuleID(next->action(), kWork));
    EXPECT_STORED(m_hub->dataWrapper().addCustomRulesDetails({next}));
    m_hub->reloadProfileRules(m_hub->database().getBlockerProfile(kWork).value(),
                              qm::ReloadType::customRules, qm::ReloadOperation::add, false, {next});
    EXPECT_TRUE(settle([] {
        const auto list = appliedList();
        return list && list->find("quillmere-import-next") != std::string::npos;
    }));
    EXPECT_EQ(alertTitles().size(), 2u) << "no \"Reloading Failed.\"";
}

TEST_F(ImportTest, TheExamplesReachTheBrowserAndRightToLeftPicksTheArabicFile)
{
    start({}, kWork);
    handler(std::make_shared<RightToLeft>())
        ->addExamplesToProfile(m_hub->database().getBlockerProfile(kWork).value());
    EXPECT_EQ(waitForEnd(), FileOperationEnd::succeeded());

    const auto stored = customRules(kWork);
    EXPECT_EQ(stored.size(), 6u);
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const auto& rule) {
        return rule->domains().value_or("").find("xn--mgbh0fb.xn--kgbechtv") != std::string::npos;
    }));
    // The browser applies only a list that WebKit compiled.
    EXPECT_TRUE(settle([] {
        const auto list = appliedList();
        return list && list->find("sponsored") != std::string::npos;
    }));
}

// Each examples file is a rules file of the current format; added to a fresh
// active profile it gives its source's rules, names kept, in a list the
// browser applies.
TEST_F(ImportTest, EachExamplesFileGivesItsSourcesRulesInAListTheBrowserApplies)
{
    struct Case {
        bool rightToLeft;
        const char* source;
        const char* inAppliedList;
    };
    const Case cases[] = {{false, "examples.en.json", "tracker"},
                          {true, "examples.ar.json", "xn--mgbh0fb"}};
    start();
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.source);
        qm::ImportConnection classified(HubFileDataHandler::examplesURL(c.rightToLeft));
        const auto outcome = qmtest::sendAndWait(
            classified.connection(), qm::archive_reader::kImportData, {classified.fileHandle()});
        ASSERT_TRUE(outcome.reply);
        const auto* fileType = outcome.reply->at(0).get<std::int64_t>();
        const auto* bannerVersion = outcome.reply->at(1).get<bool>();
        ASSERT_TRUE(fileType && bannerVersion);
        EXPECT_EQ(*fileType, 2) << "a rules file";
        EXPECT_TRUE(*bannerVersion) << "of format version 1.0.2";
        classified.connection().invalidate();

        std::ifstream stream(fs::path(QM_SOURCE_DIR) / "resources" / "examples" / c.source);
        std::vector<RuleRow> sourceRows;
        for (const auto& rule : nlohmann::json::parse(stream)) {
            sourceRows.push_back({static_cast<BlockerAction>(rule.at("action").get<int>()),
                                  rule.at("ruleName").get<std::string>(),
                                  rule.value("domains", std::string())});
        }
        std::sort(sourceRows.begin(), sourceRows.end());
        const auto target = caseProfile(index, {});
        // Activated as the sidebar does it, without its reload.
        m_hub->setActiveProfile(m_hub->database().getBlockerProfile(target).value());
        m_hub->storeActiveProfileID(target);
        const auto layout = c.rightToLeft ? std::make_shared<RightToLeft>() : nullptr;

        handler(layout)->addExamplesToProfile(m_hub->database().getBlockerProfile(target).value());

        EXPECT_EQ(waitForEnd(), FileOperationEnd::succeeded());
        EXPECT_EQ(rowsOf(customRules(target)), sourceRows);
        EXPECT_TRUE(settle([&] {
            const auto list = appliedList();
            return list && list->find(c.inAppliedList) != std::string::npos &&
                   list->find("sponsored") != std::string::npos;
        }));
    }
}

TEST_F(ImportTest, AWebsiteListComesBackOnceOnTheMainQueueAfterTheEnd)
{
    start();
    std::vector<std::optional<std::vector<std::string>>> replies;
    bool endedFirst = false;
    bool onMain = false;

    handler()->importWebsites(fileOf(bytesOf("a.example\nb.example")), [&](auto reply) {
        endedFirst = m_delegate->ends().size() == 1;
        onMain = platform::MainQueue::isMainThread();
        replies.push_back(std::move(reply));
    });

    EXPECT_EQ(waitForEnd(), FileOperationEnd::succeeded());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies.front(), (std::vector<std::string>{"b.example", "a.example"}));
    EXPECT_TRUE(endedFirst);
    EXPECT_TRUE(onMain);
}

TEST(ImportReplyTest, ARepliesFitsItsType)
{
    const auto profile = Value::archived(std::optional(qmtest::numberedProfile("Imported")));
    const auto rules = Value::archivedArray(makeRules({{BlockerAction::hideContent, "H", ""}}));
    struct Case {
        Value first;
        Value second;
        std::int64_t fileType;
        bool fits;
    };
    const Case cases[] = {
        {profile, rules, 1, true}, {Value(), rules, 1, false},   {profile, Value(), 1, false},
        {Value(), rules, 2, true}, {profile, rules, 2, false},   {Value(), Value(), 2, false},
        {Value(), rules, 3, true}, {Value(), Value(), 3, false}, {Value(), Value::Array{}, 2, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::importReply({c.first, c.second}, c.fileType).has_value(), c.fits)
            << c.fileType << " " << c.first.isNil() << c.second.isNil();
    }
}

TEST(ExamplesTest, ARebuildGivesTheSameBytesAndBadSourcesFail)
{
    const qmtest::TempDir folder;
    const fs::path tool = QM_MAKE_EXAMPLES;
    const auto run = [&](const fs::path& source, const fs::path& output) {
        const auto command = tool.string() + " --source '" + source.string() + "' --output '" +
                             output.string() + "' 2>/dev/null";
        return std::system(command.c_str());
    };
    const auto read = [](const fs::path& file) {
        std::ifstream stream(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    };
    for (const auto& [language, name] :
         {std::pair{"en", HubFileDataHandler::kExamplesFile},
          std::pair{"ar", HubFileDataHandler::kRightToLeftExamplesFile}}) {
        const fs::path source = fs::path(QM_SOURCE_DIR) / "resources" / "examples" /
                                ("examples." + std::string(language) + ".json");
        ASSERT_EQ(run(source, folder.path() / "again"), 0) << tool;
        EXPECT_EQ(read(folder.path() / "again"),
                  read(platform::Bundle::resourceDirectory() / name));
    }
    for (const char* source : {R"([{"action": 2, "colour": "red"}])", R"([{"action": 9}])",
                               R"([{"action": "2"}])", R"([{"action": 2, "ruleName": 5}])",
                               R"([{"ruleName": "no action"}])", R"({"action": 2})"}) {
        const auto file = folder.path() / "bad.json";
        std::ofstream(file) << source;
        EXPECT_NE(run(file, folder.path() / "bad.quillmere"), 0) << source;
    }
}

TEST(LayoutDirectionTest, WithoutAnInterfaceArabicReadsRightToLeft)
{
    for (const auto& [language, rightToLeft] : {std::pair{"ar", true}, std::pair{"en", false}}) {
        platform::SystemFacts facts;
        facts.firstPreferredLanguage = language;
        const platform::ScopedSystemOverride system(facts);
        EXPECT_EQ(qm::LanguageLayoutDirection().isRightToLeft(), rightToLeft) << language;
        EXPECT_EQ(HubFileDataHandler::examplesURL(rightToLeft).filename(),
                  rightToLeft ? "Examples_ar.quillmere" : "Examples.quillmere");
    }
}

} // namespace
