/*
 * Tests lookup of a MIME type from a file name using globs2 text, whose lines give a weight, a
 * type, a pattern and optional flags. In the expectations a higher weight wins, *.tar.gz beats
 * *.gz at the same weight, matching ignores case unless the cs flag is set, and malformed lines
 * are skipped. mimeTypeForFileName reads such files from the XDG data folders, the user folder
 * ahead of the system ones, and the first database with a match decides.
 */
#include "platform/MimeTypes.h"

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::mimeTypeForFileName;
using platform::mimeTypeFromGlobs;

// text/html at weight 80 beats the other *.html at 50, and __NOGLOBS__ stands for a type with no
// patterns. The last three lines lack the fields, have a non-numeric weight, or name a type
// without a slash, so *.txt never matches.
constexpr std::string_view kGlobs = "# written by update-mime-database\n"
                                    "80:text/html:*.html\n"
                                    "50:text/x-other-html:*.html\n"
                                    "50:application/gzip:*.gz\n"
                                    "50:application/x-compressed-tar:*.tar.gz\n"
                                    "50:text/x-c++src:*.C:cs\n"
                                    "50:text/x-csrc:*.c\n"
                                    "50:application/x-core:core:cs\n"
                                    "50:text/x-makefile:makefile\n"
                                    "50:application/x-quillmere:*.quillmere\n"
                                    "50:application/x-hidden:__NOGLOBS__\n"
                                    "malformed line\n"
                                    "x:text/plain:*.txt\n"
                                    "50:no-slash:*.txt\n";

TEST(MimeTypesTest, GlobsGiveTheTypeOfAName)
{
    struct Case {
        const char* name;
        std::optional<std::string> type;
    };
    // .QUILLMERE matches *.quillmere because that line has no cs flag, main.C and main.c split on
    // the case-sensitive *.C, CORE misses the case-sensitive core, and Makefile still matches
    // makefile.
    const std::vector<Case> cases = {
        {"Profile.quillmere", "application/x-quillmere"},
        {"Profile.QUILLMERE", "application/x-quillmere"},
        {"index.html", "text/html"},
        {"backup.tar.gz", "application/x-compressed-tar"},
        {"notes.gz", "application/gzip"},
        {"main.C", "text/x-c++src"},
        {"main.c", "text/x-csrc"},
        {"core", "application/x-core"},
        {"CORE", std::nullopt},
        {"Makefile", "text/x-makefile"},
        {"notes.txt", std::nullopt},
        {"README", std::nullopt},
        {"__NOGLOBS__", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mimeTypeFromGlobs(kGlobs, c.name), c.type);
    }
}

class MimeDatabaseTest : public testing::Test {
protected:
    qmtest::TempDir m_user;
    qmtest::TempDir m_system;
    // Both data variables point at temporary folders, so no real MIME database on the machine can
    // answer a lookup.
    qmtest::ScopedEnvironment m_userData{"XDG_DATA_HOME", m_user.path().string()};
    // The first system entry does not exist, so the lookup must skip missing folders and go on to
    // the next one.
    qmtest::ScopedEnvironment m_systemData{"XDG_DATA_DIRS",
                                           "/nonexistent:" + m_system.path().string()};

    static void writeGlobs(const fs::path& dataFolder, std::string_view text)
    {
        fs::create_directories(dataFolder / "mime");
        std::ofstream(dataFolder / "mime" / "globs2") << text;
    }
};

TEST_F(MimeDatabaseTest, TheFirstDatabaseWithAMatchDecides)
{
    writeGlobs(m_user.path(), "50:application/x-user-rules:*.quillmere\n");
    writeGlobs(m_system.path(), "50:application/x-quillmere:*.quillmere\n50:text/html:*.html\n");

    // The user database answers for .quillmere ahead of the system one, while for .html it has no
    // match and the system database is asked.
    EXPECT_EQ(mimeTypeForFileName("Rules.quillmere"), "application/x-user-rules");
    EXPECT_EQ(mimeTypeForFileName("index.html"), "text/html");
    EXPECT_EQ(mimeTypeForFileName("list.txt"), std::nullopt);
    EXPECT_EQ(mimeTypeForFileName(""), std::nullopt);
}

TEST_F(MimeDatabaseTest, NoDatabaseGivesNoType)
{
    // Both temporary data folders are empty, so there is nothing to match.
    EXPECT_EQ(mimeTypeForFileName("index.html"), std::nullopt);
}

} // namespace
