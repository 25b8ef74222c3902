/*
 * Runs the store-template tool built at QM_MAKE_STORE_TEMPLATE as a subprocess. The tool gets a
 * schema script and an output path inside a temporary folder. The tests check that a script
 * becomes a readable SQLite file and that a failing script exits 1 with the earlier file and
 * folder unchanged. Leaving out arguments must end with status 2.
 */
#include "platform/FileContents.h"
#include "platform/Subprocess.h"
#include "support/TempDir.h"

#include <fstream>
#include <sqlite3.h>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class MakeStoreTemplateTest : public testing::Test {
protected:
    // Overwrites the schema file on each call, so a second make() in one test replaces the first
    // script.
    platform::SubprocessResult make(const std::string& script)
    {
        std::ofstream(m_schema) << script;
        return platform::runSubprocess(
            {QM_MAKE_STORE_TEMPLATE, "--schema", m_schema.string(), "--output", m_output.string()});
    }

    qmtest::TempDir m_folder;
    // Both paths rely on m_folder being declared, and so built, before them. The "resources"
    // folder is not created here.
    fs::path m_schema = m_folder.path() / "store.sql";
    fs::path m_output = m_folder.path() / "resources" / "store";
};

TEST_F(MakeStoreTemplateTest, ScriptBecomesADatabaseFile)
{
    ASSERT_TRUE(
        make("CREATE TABLE Rules (ruleID TEXT); INSERT INTO Rules VALUES ('a');").succeeded());

    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m_output.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(connection, "SELECT ruleID FROM Rules", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(connection);
    // Compares the folder's first entry with the output path.
    EXPECT_EQ(fs::directory_iterator(m_output.parent_path())->path(), m_output)
        << "no temporary file is left";
}

TEST_F(MakeStoreTemplateTest, FailingScriptKeepsTheEarlierFile)
{
    ASSERT_TRUE(make("CREATE TABLE Rules (ruleID TEXT);").succeeded());
    const auto earlier = platform::readFileText(m_output, platform::kMaxSmallFileSize);

    // The second CREATE TABLE of the same name fails, after the first statement has already run.
    const auto result = make("CREATE TABLE Rules (ruleID TEXT); CREATE TABLE Rules (again);");

    EXPECT_EQ(result.end, platform::SubprocessEnd::exited);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(platform::readFileText(m_output, platform::kMaxSmallFileSize), earlier);
    // Exactly one entry means the failed run left no temporary file beside the output.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(m_output.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(MakeStoreTemplateTest, MissingArgumentsAreAUsageError)
{
    // "--schema" without its value and without "--output" must be refused as a usage error.
    const auto result = platform::runSubprocess({QM_MAKE_STORE_TEMPLATE, "--schema"});
    EXPECT_EQ(result.end, platform::SubprocessEnd::exited);
    EXPECT_EQ(result.code, 2);
}

} // namespace
