/*
 * Tests UserDefaults, a key-value store kept as one property-list file per suite inside a
 * container under the home folder. Each test runs in its own ScopedHome, so files start absent.
 * Two objects on one suite see each other's writes. A file that cannot be read is logged, and the
 * next write moves it aside as .unreadable while keeping any keys that were read. Temporaries left
 * by killed writers are swept when a suite is opened.
 */
#include "platform/UserDefaults.h"

#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "support/HostilePlists.h"
#include "support/TempDir.h"

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

namespace {

using platform::Bundle;
using platform::PlistDictionary;
using platform::PlistValue;
using platform::UserDefaults;

UserDefaults groupDefaults()
{
    // The optional is dereferenced unchecked, so this helper relies on the group identifier always
    // being accepted.
    return *UserDefaults::suiteNamed(Bundle::kGroupIdentifier);
}

TEST(UserDefaultsTest, SuitesLiveInTheirContainers)
{
    qmtest::ScopedHome home;
    const std::string group(Bundle::kGroupIdentifier);
    // The group suite lives under groups and the standard suite under containers. Any other suite
    // name, or one with a path part, gets no object at all.
    EXPECT_EQ(groupDefaults().filePath(),
              home.path() / "groups" / group / "Library/Preferences" / (group + ".plist"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().filePath(),
              home.path() / "containers/com.kestrelmoor.osx.Quillmere/Library/Preferences/"
                            "com.kestrelmoor.osx.Quillmere.plist");
    EXPECT_FALSE(UserDefaults::suiteNamed("group.other").has_value());
    EXPECT_FALSE(UserDefaults::suiteNamed("../" + group).has_value());
}

TEST(UserDefaultsTest, TypedValuesAndTheirDefaults)
{
    qmtest::ScopedHome home;
    auto defaults = groupDefaults();
    EXPECT_EQ(defaults.integerForKey("blockingStatus"), 0);
    EXPECT_FALSE(defaults.stringForKey("activeProfileID").has_value());
    EXPECT_FALSE(defaults.boolForKey("flag"));
    EXPECT_EQ(defaults.doubleForKey("when"), 0.0);
    EXPECT_TRUE(defaults.objectForKey("anything").isNull());
    EXPECT_FALSE(std::filesystem::exists(defaults.filePath())); // reading creates nothing

    defaults.setInteger("blockerReloadType", 2);
    defaults.setString("activeProfileID", "defaultProfile");
    defaults.setString("empty", "");
    defaults.setBool("flag", true);
    defaults.setDouble("when", 1617181920.75);
    defaults.setObject("nested", PlistDictionary{{"a", 1}});
    EXPECT_TRUE(defaults.synchronize());

    EXPECT_EQ(defaults.integerForKey("blockerReloadType"), 2);
    EXPECT_EQ(defaults.stringForKey("activeProfileID"), "defaultProfile");
    EXPECT_EQ(defaults.stringForKey("empty"), "");
    EXPECT_TRUE(defaults.boolForKey("flag"));
    EXPECT_EQ(defaults.doubleForKey("when"), 1617181920.75);
    EXPECT_EQ(defaults.objectForKey("nested"), PlistValue(PlistDictionary{{"a", 1}}));

    // Removing one key leaves the others in place.
    defaults.removeObjectForKey("activeProfileID");
    EXPECT_FALSE(defaults.stringForKey("activeProfileID").has_value());
    EXPECT_EQ(defaults.integerForKey("blockerReloadType"), 2);
}

TEST(UserDefaultsTest, ReadingAcrossTypes)
{
    qmtest::ScopedHome home;
    auto defaults = groupDefaults();
    defaults.setBool("bool", true);
    defaults.setInteger("integer", 3);
    defaults.setDouble("double", 2.5);
    defaults.setString("string", "7");
    struct Case {
        const char* key;
        std::int64_t integer;
        bool boolean;
        double real;
        bool hasString;
    };
    // As the cases show: a bool reads as integer 1 but double 0.0, an integer as true and 3.0, a
    // double as integer 0 and false. The string "7" is never turned into a number, and only a
    // string gives stringForKey a value.
    const Case cases[] = {
        {"bool", 1, true, 0.0, false},
        {"integer", 3, true, 3.0, false},
        {"double", 0, false, 2.5, false},
        {"string", 0, false, 0.0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaults.integerForKey(c.key), c.integer) << c.key;
        EXPECT_EQ(defaults.boolForKey(c.key), c.boolean) << c.key;
        EXPECT_EQ(defaults.doubleForKey(c.key), c.real) << c.key;
        EXPECT_EQ(defaults.stringForKey(c.key).has_value(), c.hasString) << c.key;
    }
}

TEST(UserDefaultsTest, TwoObjectsOnOneSuiteSeeEachOthersWrites)
{
    qmtest::ScopedHome home;
    auto writer = groupDefaults();
    const auto reader = groupDefaults();
    // No synchronize comes between the write and the other object's read.
    writer.setInteger("blockingStatus", 2);
    EXPECT_EQ(reader.integerForKey("blockingStatus"), 2);
}

TEST(UserDefaultsTest, UnreadableFileIsLoggedAndKeptAsideByTheNextWrite)
{
    qmtest::ScopedHome home;
    auto defaults = groupDefaults();
    std::filesystem::create_directories(defaults.filePath().parent_path());
    std::ofstream(defaults.filePath()) << "not a property list";

    platform::LogCapture capture;
    // The read falls back to the default and logs the parse error.
    EXPECT_EQ(defaults.integerForKey("blockingStatus"), 0);
    EXPECT_TRUE(capture.contains("UserDefaults: cannot read " + defaults.filePath().string() +
                                 ": malformed binary property list"));

    defaults.setInteger("blockingStatus", 1);
    EXPECT_EQ(defaults.integerForKey("blockingStatus"), 1);
    // The first write after the failed read moves the bad file aside unchanged instead of writing
    // over it.
    EXPECT_EQ(platform::readFileText(defaults.filePath().string() + ".unreadable",
                                     platform::kMaxSmallFileSize),
              "not a property list");
}

// A suite written as XML (by a tool of the platform) is read whole: keys
// this program never writes keep their values, and a set writes it back
// binary, with nothing kept aside.
TEST(UserDefaultsTest, AnXmlSuiteIsReadWholeAndWrittenBackBinary)
{
    const std::string xmlSuite = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>activeProfileID</key><string>work</string>
<key>blockingStatus</key><integer>1</integer>
<key>userNote</key><string>kept</string>
</dict></plist>
)";
    qmtest::ScopedHome home;
    auto defaults = groupDefaults();
    const auto file = defaults.filePath();
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(platform::replaceFileContents(
        file, std::vector<std::uint8_t>(xmlSuite.begin(), xmlSuite.end())));

    platform::LogCapture capture;
    // An XML list is read with an empty log, so XML is not treated as damage and nothing is moved
    // aside.
    EXPECT_EQ(defaults.integerForKey("blockingStatus"), 1);
    defaults.setInteger("blockerReloadType", 2);

    EXPECT_EQ(defaults.stringForKey("activeProfileID"), "work");
    EXPECT_EQ(defaults.stringForKey("userNote"), "kept");
    EXPECT_EQ(defaults.integerForKey("blockingStatus"), 1);
    EXPECT_EQ(defaults.integerForKey("blockerReloadType"), 2);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".unreadable"));
    EXPECT_TRUE(capture.messages().empty());
    const auto bytes = platform::readFileContents(file, platform::kMaxSmallFileSize);
    ASSERT_TRUE(bytes);
    // After the set, the file parses as binary, so the write converted it.
    EXPECT_TRUE(PlistValue::fromBinary(*bytes).has_value());
}

// Of a file read only in part, the keys read go on and the file is kept
// aside whole; a file of which nothing can be read is kept aside too, and
// the log says that the suite starts empty.
TEST(UserDefaultsTest, ASuiteReadInPartGoesOnWithTheKeysRead)
{
    // The date entry is not read here, so two of the three keys go on, which the expected log line
    // counts.
    const std::string partly = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>activeProfileID</key><string>work</string>
<key>installed</key><date>2021-03-31T12:00:00Z</date>
<key>userNote</key><string>kept</string>
</dict></plist>
)";
    const std::string unreadable = "not a property list";
    const struct {
        const char* name;
        std::string contents;
        std::optional<std::string> activeProfileID;
        const char* started;
    } cases[] = {
        {"read in part", partly, "work", "; the suite goes on with the 2 keys read from it"},
        {"not read at all", unreadable, std::nullopt,
         "; nothing in it could be read, so the suite starts empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::ScopedHome home;
        auto defaults = groupDefaults();
        const auto file = defaults.filePath();
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << c.contents;

        platform::LogCapture capture;
        // The write is what moves the file aside; the new key joins whatever keys were read.
        defaults.setInteger("blockingStatus", 1);

        EXPECT_EQ(defaults.stringForKey("activeProfileID"), c.activeProfileID);
        EXPECT_EQ(defaults.integerForKey("blockingStatus"), 1);
        EXPECT_EQ(
            platform::readFileText(file.string() + ".unreadable", platform::kMaxSmallFileSize),
            c.contents);
        EXPECT_TRUE(capture.contains("UserDefaults: kept the unreadable suite as " + file.string() +
                                     ".unreadable" + c.started));
    }
}

// Files this suite cannot read are refused quickly, with the reason, and a
// write keeps them aside whole instead of dropping their keys.
TEST(UserDefaultsTest, DamagedHostileAndForeignFilesAreKeptAside)
{
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uintmax_t sparseSize; // grown to this without data, when not 0
        const char* reason;
    } cases[] = {
        {"deep nesting", qm::test::deeplyNestedPlist(100'000), 0,
         ": property list nested too deeply"},
        {"self-multiplying arrays", qm::test::selfMultiplyingPlist(64), 0,
         ": property list container referenced more than once"},
        {"a sparse 100 GB file", {}, std::uintmax_t{100} << 30, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::ScopedHome home;
        auto defaults = groupDefaults();
        const auto file = defaults.filePath();
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(platform::replaceFileContents(file, c.bytes));
        if (c.sparseSize != 0) {
            // resize_file extends the file with zeros that take no data, so the file claims its
            // size without holding it.
            std::filesystem::resize_file(file, c.sparseSize);
        }
        const auto size = std::filesystem::file_size(file);

        platform::LogCapture capture;
        EXPECT_FALSE(defaults.stringForKey("activeProfileID").has_value());
        EXPECT_TRUE(capture.contains("UserDefaults: cannot read " + file.string() + c.reason));

        defaults.setString("activeProfileID", "new");
        EXPECT_EQ(defaults.stringForKey("activeProfileID"), "new");
        const auto aside = file.string() + ".unreadable";
        ASSERT_TRUE(std::filesystem::exists(aside));
        // An equal size shows the whole original was kept; only the small cases are read back byte
        // for byte.
        EXPECT_EQ(std::filesystem::file_size(aside), size);
        if (c.sparseSize == 0) {
            EXPECT_EQ(platform::readFileContents(aside, platform::kMaxSmallFileSize), c.bytes);
        }
    }
}

TEST(UserDefaultsTest, ValueThatCannotBeStoredLeavesTheFileAlone)
{
    qmtest::ScopedHome home;
    auto defaults = groupDefaults();
    defaults.setString("kept", "yes");
    platform::LogCapture capture;
    // A string with an embedded NUL cannot be stored. The failed write is logged, and the earlier
    // key stays while the bad key never appears.
    defaults.setString("bad", std::string("a\0b", 3));
    EXPECT_TRUE(capture.contains("UserDefaults: cannot write " + defaults.filePath().string()));
    EXPECT_EQ(defaults.stringForKey("kept"), "yes");
    EXPECT_TRUE(defaults.objectForKey("bad").isNull());
}

// A writer killed between its temporary file and the rename leaves the
// temporary; once it is old enough, the next opening of the suite removes it.
TEST(UserDefaultsTest, OpeningTheSuiteSweepsTemporariesOfKilledWriters)
{
    qmtest::ScopedHome home;
    // Named without opening the suite: a folder is swept once per process.
    const std::string group(Bundle::kGroupIdentifier);
    // The path is built from groupContainer rather than groupDefaults, so no sweep has run in this
    // process yet.
    const auto file = *platform::groupContainer(group) / "Library/Preferences" / (group + ".plist");
    std::filesystem::create_directories(file.parent_path());
    // The child writes a temporary beside the file and kills itself before any rename. If the
    // write fails it exits with 1, which the signal check below catches.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        if (platform::writeTemporaryFileBeside(file, std::vector<std::uint8_t>{1})) {
            ::raise(SIGKILL);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        left.push_back(entry.path());
    }
    // The folder holds only the orphaned temporary.
    ASSERT_EQ(left.size(), 1u);
    // Dated 10 s past kStaleTemporaryAge, so the sweep counts it as old enough.
    const auto old = std::chrono::system_clock::to_time_t(
        std::chrono::system_clock::now() - platform::kStaleTemporaryAge - std::chrono::seconds(10));
    const utimbuf times{old, old};
    ASSERT_EQ(::utime(left[0].c_str(), &times), 0);

    // Opening the suite sweeps its folder, and the path built by hand is also checked against
    // filePath.
    EXPECT_EQ(groupDefaults().filePath(), file);
    EXPECT_FALSE(std::filesystem::exists(left[0]));
}

TEST(UserDefaultsTest, WritesNoTemporaryFilesBehind)
{
    qmtest::ScopedHome home;
    auto defaults = groupDefaults();
    for (int i = 0; i < 5; ++i) {
        defaults.setInteger("n", i);
    }
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(defaults.filePath().parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    const std::string file = defaults.filePath().filename().string();
    // Five writes leave only the suite file and its lock file; the names are sorted for a stable
    // comparison.
    EXPECT_EQ(names, (std::vector<std::string>{file, file + ".lock"}));
}

TEST(UserDefaultsTest, TwoProcessesWritingAtOnceLoseNothing)
{
    qmtest::ScopedHome home;
    constexpr int kKeysEach = 150;
    std::vector<pid_t> children;
    // Two forked children each write 150 keys of their own to the same suite. If a write were
    // based on a stale read of the file, keys of the other child would vanish.
    for (const char* prefix : {"first", "second"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto defaults = groupDefaults();
            for (int i = 0; i < kKeysEach; ++i) {
                defaults.setInteger(std::string(prefix) + std::to_string(i), i);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Each child must end through its own _exit(0); a crash or a signal shows up as a failure
        // here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const auto defaults = groupDefaults();
    for (const char* prefix : {"first", "second"}) {
        for (int i = 0; i < kKeysEach; ++i) {
            // Every key of both children must survive with its value.
            EXPECT_EQ(defaults.integerForKey(std::string(prefix) + std::to_string(i)), i)
                << prefix << i;
        }
    }
}

} // namespace
