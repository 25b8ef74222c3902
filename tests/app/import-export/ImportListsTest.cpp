// Imports through the hub and the real import service: rule lists, the
// browser's applied list, the examples and website lists.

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
#include <map>
#include <tuple>

#include <gtest/gtest.h>

namespace {

using namespace importtest;
using platform::xpc::Value;

// A rule list of two readable rules plus three elements the service cannot read as rules still
// imports: the two are stored, the three are counted in the service's log and in the closing
// alert, and the import ends as succeeded.
TEST_F(ImportTest, ARuleListImportsTheRulesItCanRead)
{
    start();
    auto list = nlohmann::json::parse(qm::ExportFile::contentBlockerList(
        makeRules({{BlockerAction::blockWebsites, "B", "a.example"},
                   {BlockerAction::hideContent, "H", ""}})));
    // A url-filter that is a number, not a string: the first of the three elements expected to be
    // left out.
    list.push_back({{"action", {{"type", "block"}}}, {"trigger", {{"url-filter", 5}}}});
    // A url-filter that is a boolean: the second element left out.
    list.push_back({{"action", {{"type", "block"}}}, {"trigger", {{"url-filter", true}}}});
    // An action type the list does not know, with the trigger written first: the third element,
    // which makes the count of 3 checked in the log and in the alert.
    list.push_back({{"trigger", {{"url-filter", "a"}}}, {"action", {{"type", "explode"}}}});
    // The log path is handed to serviceLoggingTo, and the service's output is read from it once
    // the import has ended.
    const auto serviceLog = m_folder.path() / "service.log";
    {
        // The override of QUILLMERE_LIBEXEC lasts only for this block, so it ends before the log
        // is read and before the later checks.
        const qmtest::ScopedEnvironment libexec(
            "QUILLMERE_LIBEXEC", serviceLoggingTo(m_folder.path(), serviceLog).string());
        // The bytes are the dumped JSON array, including the three added elements, and the file is
        // named list.json.
        EXPECT_EQ(import(fileOf(bytesOf(list.dump()), "list.json")), FileOperationEnd::succeeded());
    }

    std::ifstream logged(serviceLog);
    const std::string loggedText(std::istreambuf_iterator<char>(logged), {});
    // The log must name the count of 3. On failure the whole log is printed, to show what the
    // service reported instead.
    EXPECT_NE(loggedText.find("Rule list elements that are not rules were left out: 3"),
              std::string::npos)
        << loggedText;
    // Both rules lose their names "B" and "H" to "New Custom Rule", since a rule list keeps no
    // names. The expected rows put hideContent before blockWebsites, the reverse of the list's
    // order, because that is the order rowsOf gives.
    EXPECT_EQ(
        rowsOf(customRules(kWork)),
        (std::vector<RuleRow>{{BlockerAction::hideContent, "New Custom Rule", ""},
                              {BlockerAction::blockWebsites, "New Custom Rule", "a.example"}}));
    // The person hears of the elements left out.
    EXPECT_EQ(alertTitles(),
              (std::vector<std::string>{
                  kConfirmRules, "3 rules of the file could not be read and were not imported."}));
}

// A profile exported as a rule list comes back into a fresh profile as the
// same rules: the website lists as the rules of their actions, with their
// websites in order, and a list that exports the same rule objects.
TEST_F(ImportTest, AnExportedRuleListImportsBackAsTheSameRules)
{
    // kWork starts with one rule for each of five actions. The website-list rules hold several
    // comma-separated domains, some with a leading '*', so the round trip must keep both the order
    // of the domains and those marks.
    start({{BlockerAction::allowWebsites, "A", "*a.example,b.example"},
           {BlockerAction::blockWebsites, "B", "c.example,*d.example"},
           {BlockerAction::secureWebsites, "S", "e.example"},
           {BlockerAction::hideContent, "H", ""},
           {BlockerAction::blockContent, "C", "f.example"}});
    // Selects the profile and installs a fresh delegate, so that waitForEnd sees only this
    // export's end. It then writes the profile as a content-blocker list to <id>.json and returns
    // that file's bytes.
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
        // Each tuple holds the action, the filter, the domain type and the domains. A missing
        // filter or missing domains become an empty string, so absent and empty compare as equal.
        std::vector<std::tuple<std::int64_t, std::string, std::int64_t, std::string>> content;
        for (const auto& rule : rules) {
            content.emplace_back(qm::rawValue(rule->action()), rule->filter().value_or(""),
                                 qm::rawValue(rule->domainType()), rule->domains().value_or(""));
        }
        // Sorting makes the comparison ignore the order in which customRules returns the rules.
        std::sort(content.begin(), content.end());
        return content;
    };
    // The export comes from kWork. kOther is then selected and given a fresh delegate, so the
    // import lands in kOther and waitForEnd sees only the import's end.
    const auto list = exportList(kWork);
    select(kOther);
    m_delegate = std::make_shared<qmtest::RecordingDelegate>();

    EXPECT_EQ(import(fileOf(bytesOf(list), "list.json")), FileOperationEnd::succeeded());

    const auto imported = customRules(kOther);
    // kOther ends up with exactly kWork's rule content, apart from names.
    EXPECT_EQ(contentOf(imported), contentOf(customRules(kWork)));
    for (const auto& rule : imported) {
        if (qm::isWebsiteListAction(rule->action())) {
            // An imported website-list rule gets the ID that Generator derives from its action and
            // the target profile, kOther, not the ID it had in kWork.
            EXPECT_EQ(rule->ruleID(), qm::Generator::customRuleID(rule->action(), kOther));
        }
    }
    // Parses an exported list into its JSON objects and sorts them, so the lists are compared
    // object by object whatever the order of their elements.
    const auto objectsOf = [](const std::string& text) {
        auto objects = nlohmann::json::parse(text).get<std::vector<nlohmann::json>>();
        std::sort(objects.begin(), objects.end());
        return objects;
    };
    // Exporting the imported profile gives the same rule objects as the first export, so the round
    // trip loses nothing that a rule list carries.
    EXPECT_EQ(objectsOf(exportList(kOther)), objectsOf(list));
}

// kWork is made the active profile, so rules imported into it must turn up in the list the browser
// applies.
TEST_F(ImportTest, AnImportIntoTheActiveProfileReachesTheBrowser)
{
    start({}, kWork);
    auto probe = makeRule({BlockerAction::blockContent, "Probe", ""});
    // This filter text appears nowhere else, so finding it in the applied list shows that this
    // import's rule got there.
    probe->setFilter("quillmere-import-probe");

    EXPECT_EQ(import(fileOf(qm::ExportFile::customRulesFile({probe}))),
              FileOperationEnd::succeeded());

    // settle is given a predicate that holds once an applied list exists and contains the probe's
    // filter.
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
    // Builds an enabled blockContent rule with the given name and filter.
    const auto withFilter = [](const char* name, const char* filter) {
        auto rule = makeRule({BlockerAction::blockContent, name, ""});
        rule->setFilter(filter);
        return rule;
    };
    auto badType = withFilter("Bad type", "quillmere-import-bad-type");
    // The resource list contains a double quote inside a type name, so it is a type the browser
    // does not know.
    badType->setResources("image,scr\"ipt");
    // This filter has the same form as the refused "ads{2}", but the rule is already off. It must
    // therefore stay off and must not be named in the alert or counted among the 2.
    auto alreadyOff = withFilter("Already off", "ads{3}");
    alreadyOff->setActive(0);
    const std::vector<qm::CustomRulePtr> rules = {withFilter("Good", "quillmere-import-good"),
                                                  withFilter("Bad expression", "ads{2}"), badType,
                                                  alreadyOff};

    EXPECT_EQ(import(fileOf(qm::ExportFile::customRulesFile(rules))),
              FileOperationEnd::succeeded());

    // The alert counts and names only the enabled rules that were turned off, in the order the
    // file lists them.
    EXPECT_EQ(alertTitles(),
              (std::vector<std::string>{kConfirmRules,
                                        "2 rules the browser can't use were added turned off: "
                                        "Bad expression, Bad type"}));
    // Maps each rule's name to its active flag. The four names differ, so no entry overwrites
    // another.
    std::map<std::string, std::int64_t> active;
    for (const auto& rule : customRules(kWork)) {
        active[rule->ruleName().value_or("")] = rule->active();
    }
    EXPECT_EQ(active,
              (std::map<std::string, std::int64_t>{
                  {"Already off", 0}, {"Bad expression", 0}, {"Bad type", 0}, {"Good", 1}}));
    // The applied list must contain the good rule's filter, so the turned-off rules did not stop
    // the list from compiling.
    EXPECT_TRUE(settle([] {
        const auto list = appliedList();
        return list && list->find("quillmere-import-good") != std::string::npos;
    }));

    // Adds a rule the way a later edit would: it is stored directly with the profile's ID and the
    // generated rule ID, then reloaded as a custom-rules add. The turned-off rules are still in
    // the profile, so this shows whether the next compile succeeds too.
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
    // Only the confirm alert and the turned-off alert exist, so the reload raised no further
    // alert.
    EXPECT_EQ(alertTitles().size(), 2u) << "no \"Reloading Failed.\"";
}

TEST_F(ImportTest, TheExamplesReachTheBrowserAndRightToLeftPicksTheArabicFile)
{
    start({}, kWork);
    // A RightToLeft layout is passed to the handler, so the handler picks the examples file for
    // right-to-left languages.
    handler(std::make_shared<RightToLeft>())
        ->addExamplesToProfile(m_hub->database().getBlockerProfile(kWork).value());
    EXPECT_EQ(waitForEnd(), FileOperationEnd::succeeded());

    const auto stored = customRules(kWork);
    // The examples add six rules to the empty profile.
    EXPECT_EQ(stored.size(), 6u);
    // Finding this domain string in a stored rule shows which examples file was read.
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
    // Each case gives the layout, the examples source file in the repository, and a word that must
    // appear in the applied list once that file's rules are active.
    struct Case {
        bool rightToLeft;
        const char* source;
        const char* inAppliedList;
    };
    const Case cases[] = {{false, "examples.en.json", "tracker"},
                          {true, "examples.ar.json", "xn--mgbh0fb"}};
    start();
    // The index also picks the case's own profile from caseProfile, so the second case does not
    // see the first case's rules.
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.source);
        // The bundled examples file is first classified by the real service through a kImportData
        // call with its file handle.
        qm::ImportConnection classified(HubFileDataHandler::examplesURL(c.rightToLeft));
        const auto outcome = qmtest::sendAndWait(
            classified.connection(), qm::archive_reader::kImportData, {classified.fileHandle()});
        ASSERT_TRUE(outcome.reply);
        // Element 0 of the reply is the file type and element 1 is a boolean. Either pointer is
        // null if the reply element is missing or has another type, so both are checked before
        // they are dereferenced.
        const auto* fileType = outcome.reply->at(0).get<std::int64_t>();
        const auto* bannerVersion = outcome.reply->at(1).get<bool>();
        ASSERT_TRUE(fileType && bannerVersion);
        EXPECT_EQ(*fileType, 2) << "a rules file";
        EXPECT_TRUE(*bannerVersion) << "of format version 1.0.2";
        // The connection is invalidated before the profile work, so only the handler's own
        // connection is in use during the import.
        classified.connection().invalidate();

        std::ifstream stream(fs::path(QM_SOURCE_DIR) / "resources" / "examples" / c.source);
        std::vector<RuleRow> sourceRows;
        // Each source element gives its action as an int and its name, with empty domains when the
        // "domains" key is absent.
        for (const auto& rule : nlohmann::json::parse(stream)) {
            sourceRows.push_back({static_cast<BlockerAction>(rule.at("action").get<int>()),
                                  rule.at("ruleName").get<std::string>(),
                                  rule.value("domains", std::string())});
        }
        // Sorted so it can be compared with the rows that rowsOf gives below.
        std::sort(sourceRows.begin(), sourceRows.end());
        const auto target = caseProfile(index, {});
        // Activated as the sidebar does it, without its reload.
        m_hub->setActiveProfile(m_hub->database().getBlockerProfile(target).value());
        m_hub->storeActiveProfileID(target);
        // For the left-to-right case the handler gets no layout at all.
        const auto layout = c.rightToLeft ? std::make_shared<RightToLeft>() : nullptr;

        handler(layout)->addExamplesToProfile(m_hub->database().getBlockerProfile(target).value());

        EXPECT_EQ(waitForEnd(), FileOperationEnd::succeeded());
        EXPECT_EQ(rowsOf(customRules(target)), sourceRows);
        // Both the case's own word and "sponsored" must reach the applied list.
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

    // The callback records whether the delegate had already seen exactly one end when the callback
    // ran, and whether it ran on the main thread.
    handler()->importWebsites(fileOf(bytesOf("a.example\nb.example")), [&](auto reply) {
        endedFirst = m_delegate->ends().size() == 1;
        onMain = platform::MainQueue::isMainThread();
        replies.push_back(std::move(reply));
    });

    EXPECT_EQ(waitForEnd(), FileOperationEnd::succeeded());
    ASSERT_EQ(replies.size(), 1u);
    // The file lists a.example then b.example, and the reply gives them in reverse order.
    EXPECT_EQ(replies.front(), (std::vector<std::string>{"b.example", "a.example"}));
    EXPECT_TRUE(endedFirst);
    EXPECT_TRUE(onMain);
}

// importReply accepts the values of a reply only if they fit the file type. The cases show that
// type 1 needs both a profile and rules, type 2 needs rules and no profile (an empty array fits),
// and type 3 needs rules, no profile and a non-negative integer count of left-out elements.
TEST(ImportReplyTest, ARepliesFitsItsType)
{
    const auto profile = Value::archived(std::optional(qmtest::numberedProfile("Imported")));
    const auto rules = Value::archivedArray(makeRules({{BlockerAction::hideContent, "H", ""}}));
    struct Case {
        Value first;
        Value second;
        Value leftOut;
        std::int64_t fileType;
        bool fits;
    };
    // A left-out count of 0, used wherever the case does not test that count.
    const Value none(std::int64_t{0});
    const Case cases[] = {
        {profile, rules, none, 1, true},
        {Value(), rules, none, 1, false},
        {profile, Value(), none, 1, false},
        {Value(), rules, none, 2, true},
        {profile, rules, none, 2, false},
        {Value(), Value(), none, 2, false},
        {Value(), rules, none, 3, true},
        {Value(), Value(), none, 3, false},
        {Value(), Value::Array{}, none, 2, true},
        {Value(), rules, Value(std::int64_t{2}), 3, true},
        {Value(), rules, Value(std::int64_t{-1}), 3, false},
        {Value(), rules, Value(), 3, false},
        {Value(), rules, Value(true), 3, false},
    };
    for (const auto& c : cases) {
        // The failure message gives the file type and the nil flags of the three values, to tell
        // the cases apart.
        EXPECT_EQ(qm::importReply({c.first, c.second, c.leftOut}, c.fileType).has_value(), c.fits)
            << c.fileType << " " << c.first.isNil() << c.second.isNil() << c.leftOut.isNil();
    }
    // The two object values alone are no reply.
    EXPECT_FALSE(qm::importReply({Value(), rules}, 3));
    // The service's count of 2 passes through into unreadableElements.
    const auto read = qm::importReply({Value(), rules, Value(std::int64_t{2})}, 3);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->unreadableElements, 2);

    // A rule of an action outside 1 to 8 is left out, and counted with the
    // elements the service left out.
    auto unknown =
        makeRules({{BlockerAction::hideContent, "H", ""}, {BlockerAction::hideContent, "X", ""}});
    // Action 9 lies outside the range 1 to 8, so this rule is one importReply drops.
    unknown[1]->setAction(static_cast<BlockerAction>(9));
    const auto counted =
        qm::importReply({Value(), Value::archivedArray(unknown), Value(std::int64_t{2})}, 3);
    ASSERT_TRUE(counted);
    EXPECT_EQ(rowsOf(counted->customRules),
              (std::vector<RuleRow>{{BlockerAction::hideContent, "H", ""}}));
    // The count is the service's 2 plus the 1 dropped rule, which gives 3.
    EXPECT_EQ(counted->unreadableElements, 3);
}

TEST(ExamplesTest, ARebuildGivesTheSameBytesAndBadSourcesFail)
{
    const qmtest::TempDir folder;
    const fs::path tool = QM_MAKE_EXAMPLES;
    // Runs the examples tool on one source and one output path. The paths are quoted so that
    // spaces in them survive, stderr is discarded, and the value returned is std::system's status,
    // where 0 means success.
    const auto run = [&](const fs::path& source, const fs::path& output) {
        const auto command = tool.string() + " --source '" + source.string() + "' --output '" +
                             output.string() + "' 2>/dev/null";
        return std::system(command.c_str());
    };
    const auto read = [](const fs::path& file) {
        std::ifstream stream(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    };
    // The English and Arabic sources are each rebuilt and compared with the matching bundled file.
    for (const auto& [language, name] :
         {std::pair{"en", HubFileDataHandler::kExamplesFile},
          std::pair{"ar", HubFileDataHandler::kRightToLeftExamplesFile}}) {
        const fs::path source = fs::path(QM_SOURCE_DIR) / "resources" / "examples" /
                                ("examples." + std::string(language) + ".json");
        // Both languages write to the same "again" file, which each run overwrites before it is
        // read.
        ASSERT_EQ(run(source, folder.path() / "again"), 0) << tool;
        // The rebuilt output must match the bundled resource byte for byte.
        EXPECT_EQ(read(folder.path() / "again"),
                  read(platform::Bundle::resourceDirectory() / name));
    }
    // The bad sources are an unknown key, action 9, an action given as a string, a name given as a
    // number, a missing action, and a top-level object instead of an array. The tool must reject
    // each of them.
    for (const char* source : {R"([{"action": 2, "colour": "red"}])", R"([{"action": 9}])",
                               R"([{"action": "2"}])", R"([{"action": 2, "ruleName": 5}])",
                               R"([{"ruleName": "no action"}])", R"({"action": 2})"}) {
        const auto file = folder.path() / "bad.json";
        // The temporary stream is flushed and closed at the end of this statement, before the tool
        // reads the file.
        std::ofstream(file) << source;
        EXPECT_NE(run(file, folder.path() / "bad.quillmere"), 0) << source;
    }
}

TEST(LayoutDirectionTest, WithoutAnInterfaceArabicReadsRightToLeft)
{
    for (const auto& [language, rightToLeft] : {std::pair{"ar", true}, std::pair{"en", false}}) {
        // Only the first preferred language is set. The override lasts for one loop pass.
        platform::SystemFacts facts;
        facts.firstPreferredLanguage = language;
        const platform::ScopedSystemOverride system(facts);
        // With no interface argument, the layout direction follows the preferred language: "ar"
        // reads right to left and "en" does not.
        EXPECT_EQ(qm::LanguageLayoutDirection().isRightToLeft(), rightToLeft) << language;
        // The direction also picks the bundled examples file, by file name.
        EXPECT_EQ(HubFileDataHandler::examplesURL(rightToLeft).filename(),
                  rightToLeft ? "Examples_ar.quillmere" : "Examples.quillmere");
    }
}

} // namespace
