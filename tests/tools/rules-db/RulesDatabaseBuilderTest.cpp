/*
 * Tests qm::buildRulesDatabase, which turns rule source files into one SQLite file and returns the
 * parsed rules with any errors. Each test writes sources into a temporary folder through the
 * fixture, builds, and checks the result. Rows are read back with SqliteReader. Errors are checked
 * as "path:line: message" strings made by at(). A failed build must leave any earlier output
 * untouched and no ".tmp" file behind. The last test runs the command-line tool through a shell
 * and checks its exit status and its merged stdout and stderr.
 */
#include "tools/rules-db/RulesDatabaseBuilder.h"

#include "SqliteReader.h"
#include "support/FileText.h"
#include "support/TempDir.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class RulesDatabaseBuilderTest : public testing::Test {
protected:
    // Writes the text in binary mode, so the "\n" line ends reach the builder as given, and
    // returns the full path for the source list.
    std::filesystem::path source(const std::string& name, const std::string& text)
    {
        const auto path = m_dir.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Builds the "path:line" prefix that the builder puts before each error, for example
    // "<dir>/ads.en.rules:3".
    std::string at(const std::string& name, int line) const
    {
        return (m_dir.path() / name).string() + ":" + std::to_string(line);
    }

    // The fixture does not create the "out" folder, so each build here writes into a folder that
    // may not exist yet.
    std::filesystem::path output() const { return m_dir.path() / "out" / "rules.sqlite"; }

    qmtest::TempDir m_dir;
};

// Sources are passed as tracking then ads, but the rows come out with ads.en.rules first. The
// "@version 2" line applies only to the rule after it, which is stored with version 2, while the
// rules before it have 1.
TEST_F(RulesDatabaseBuilderTest, WritesEveryRuleInFileNameOrder)
{
    const auto build = qm::buildRulesDatabase(
        {
            source("tracking.en.rules", "@date 2025-01-01\nblock host=*metrics.example\n"),
            source("ads.en.rules",
                   "@date 2025-01-01\nblock host=*ads.example resources=script loads=third-party\n"
                   "@version 2\nhide on=*news.example css=.promo\n"),
        },
        output());
    // ASSERT, not EXPECT, because the row checks below index build.rules[0..2] and would read past
    // the end on a short result.
    ASSERT_THAT(build.errors, IsEmpty());
    ASSERT_EQ(build.rules.size(), 3u);

    qmtest::SqliteReader database(output());
    // In SQL, joining a NULL with || gives NULL for the whole row, so every nullable column is
    // wrapped in quote(). That gives NULL as the bare word and text in single quotes, which also
    // tells an empty string apart from a missing value.
    EXPECT_THAT(
        database.strings("SELECT quote(ruleID) || '|' || blocker || '|' || action || '|' || "
                         "quote(selector) || '|' || filter || '|' || quote(resources) || '|' "
                         "|| quote(loads) || '|' || quote(domains) || '|' || domainType || "
                         "'|' || addDate || '|' || language || '|' || filterSensitive || '|' "
                         "|| version FROM Rules ORDER BY rowid"),
        ElementsAre(
            "'" + build.rules[0].ruleID +
                "'|1|1|NULL|^https?://([^/]+\\.)?ads\\.example[:/]|'script'|'third-party'|NULL|3|"
                "1735689600|1|0|1",
            "'" + build.rules[1].ruleID +
                "'|1|2|'.promo'|.*|NULL|NULL|'*news.example'|1|1735689600|1|0|2",
            "'" + build.rules[2].ruleID +
                "'|2|1|NULL|^https?://([^/]+\\.)?metrics\\.example[:/]|NULL|NULL|NULL|3|1735689600|"
                "1|0|1"));
    // After a successful build no temporary file is left beside the output.
    EXPECT_FALSE(std::filesystem::exists(output().string() + ".tmp"));
}

// Per-file faults come first: ads.de's unsupported "|" and the unreadable banners file. The faults
// of the whole set follow: a rule id reused across files, a rule repeated within ads.en, and an
// ads.fr rule that repeats an English one. tracking.fr.rules repeats the same host rule, yet no
// error is expected for it.
TEST_F(RulesDatabaseBuilderTest, ReportsFaultsOfEveryFileAndTheWholeSet)
{
    const auto build = qm::buildRulesDatabase(
        {
            source("ads.en.rules", "@date 2025-01-01\n"
                                   "block host=*ads.example\n"
                                   "hide id=shared css=.ad\n"
                                   "block host=*ads.example\n"),
            source("ads.fr.rules", "@date 2025-01-01\n"
                                   "block host=*ads.example\n"
                                   "block host=*pub.example\n"),
            source("ads.de.rules", "@date 2025-01-01\n"
                                   "hide id=shared css=.werbung\n"
                                   "block url=^https?://werbung\\.example/(a|b)\n"),
            source("tracking.fr.rules", "@date 2025-01-01\nblock host=*ads.example\n"),
            m_dir.path() / "banners.en.rules",
        },
        output());
    EXPECT_THAT(
        build.errors,
        ElementsAre(at("ads.de.rules", 3) +
                        ": url=: column 30: \"|\" is not supported: write one rule per alternative",
                    (m_dir.path() / "banners.en.rules").string() + ": cannot read the file",
                    at("ads.en.rules", 3) + ": rule id \"shared\" is already used at " +
                        at("ads.de.rules", 2),
                    at("ads.en.rules", 4) + ": the same rule is already at " +
                        at("ads.en.rules", 2),
                    at("ads.fr.rules", 2) + ": the same rule is already in the English rules at " +
                        at("ads.en.rules", 2)));
    // With any error, nothing is written at all.
    EXPECT_FALSE(std::filesystem::exists(output()));
}

// The first build writes a good database. Its bytes are the reference the two failing builds below
// must leave unchanged.
TEST_F(RulesDatabaseBuilderTest, AFailedBuildKeepsTheEarlierDatabase)
{
    const auto good = source("ads.en.rules", "@date 2025-01-01\nblock host=*ads.example\n");
    ASSERT_THAT(qm::buildRulesDatabase({good}, output()).errors, IsEmpty());
    const auto before = qmtest::readFile(output());

    // An unbalanced "(" makes one error, so the whole build fails even though the good file is
    // also given.
    const auto bad = source("ads.fr.rules", "@date 2025-01-01\nblock url=(\n");
    EXPECT_THAT(qm::buildRulesDatabase({good, bad}, output()).errors, testing::SizeIs(1));
    EXPECT_EQ(qmtest::readFile(output()), before);
    EXPECT_FALSE(std::filesystem::exists(output().string() + ".tmp"));

    // An empty source list is refused with its own message before anything is written.
    EXPECT_THAT(qm::buildRulesDatabase({}, output()).errors, ElementsAre("no rule sources given"));
    EXPECT_EQ(qmtest::readFile(output()), before);
}

// Building from the same sources in reverse order, to a different path, must give identical bytes.
// So neither argument order nor the output name may reach the file.
TEST_F(RulesDatabaseBuilderTest, TheSameSourcesGiveTheSameBytes)
{
    const std::vector<std::filesystem::path> sources = {
        source("ads.en.rules", "@date 2025-01-01\nblock host=*ads.example\nhide css=.ad\n"),
        source("social.ja.rules", "@date 2025-02-01\nblock host=*share.example on=a.example\n"),
    };
    ASSERT_THAT(qm::buildRulesDatabase(sources, output()).errors, IsEmpty());
    const auto second = m_dir.path() / "second.sqlite";
    ASSERT_THAT(qm::buildRulesDatabase({sources[1], sources[0]}, second).errors, IsEmpty());
    EXPECT_EQ(qmtest::readFile(output()), qmtest::readFile(second));
}

// status stays -1 when the shell could not be started or the process did not exit normally.
struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs the tool built at QM_MAKE_RULES_DB through the shell. The tool path is single-quoted here,
// and the caller quotes its own arguments. "2>&1" merges error messages into the captured output.
ToolRun runTool(const std::string& arguments)
{
    ToolRun run;
    const auto command = std::string("'") + QM_MAKE_RULES_DB + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return run;
    }
    std::array<char, 256> buffer{};
    // fread returns 0 at end of stream or on error, which ends the loop. Short reads are appended
    // as they come.
    while (const auto read = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.output.append(buffer.data(), read);
    }
    const int status = pclose(pipe);
    // WIFEXITED separates a normal exit from death by a signal, which is reported as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A bad file gives exit 1, a message with file, line and column, and no output. A good file gives
// exit 0. Leaving out --output is a usage error with status 2.
TEST_F(RulesDatabaseBuilderTest, TheToolFailsWithFileAndLine)
{
    // The blank second line checks that reported line numbers count empty lines.
    const auto bad =
        source("banners.en.rules", "@date 2025-01-01\n\nhide css=#cookie-banner:first\n");
    const auto failed = runTool("--output '" + output().string() + "' '" + bad.string() + "'");
    EXPECT_EQ(failed.status, 1);
    EXPECT_THAT(
        failed.output,
        HasSubstr(at("banners.en.rules", 3) +
                  ": css=: column 15: pseudo-classes and pseudo-elements are not supported\n"));
    EXPECT_FALSE(std::filesystem::exists(output()));

    const auto good = source("banners.en.rules", "@date 2025-01-01\nhide css=#cookie-banner\n");
    const auto done = runTool("--output '" + output().string() + "' '" + good.string() + "'");
    EXPECT_EQ(done.status, 0) << done.output;
    EXPECT_TRUE(std::filesystem::exists(output()));

    EXPECT_EQ(runTool("'" + good.string() + "'").status, 2);
}

} // namespace
