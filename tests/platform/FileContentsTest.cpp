/*
 * Tests the file helpers: whole-file replacement and bounded reads, refusal of FIFOs and folders,
 * moving unreadable files aside under numbered names, and sweeping leftover temporaries of
 * interrupted writers. Each test works in its own temporary folder, and a log capture checks the
 * message written when a read is refused.
 */
#include "platform/FileContents.h"

#include "platform/Log.h"
#include "support/TempDir.h"

#include <iterator>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FileContentsTest, ReplacesAndReadsWholeFiles)
{
    qmtest::TempDir dir;
    const auto file = dir.path() / "state";
    // A file that does not exist reads as no value rather than as empty contents.
    EXPECT_FALSE(platform::readFileContents(file, platform::kMaxSmallFileSize).has_value());

    const Bytes first{1, 2, 3, 0, 4};
    ASSERT_TRUE(platform::replaceFileContents(file, first));
    EXPECT_EQ(platform::readFileContents(file, platform::kMaxSmallFileSize), first);

    const Bytes second{9};
    ASSERT_TRUE(platform::replaceFileContents(file, second));
    EXPECT_EQ(platform::readFileContents(file, platform::kMaxSmallFileSize), second);

    // Replacing with no bytes leaves an empty file that reads back as empty, distinct from a
    // missing one.
    ASSERT_TRUE(platform::replaceFileContents(file, Bytes{}));
    EXPECT_EQ(platform::readFileContents(file, platform::kMaxSmallFileSize), Bytes{});
}

TEST(FileContentsTest, AFailedReplacementLeavesNothingBehind)
{
    qmtest::TempDir dir;
    const auto file = dir.path() / "state";
    std::filesystem::create_directory(file); // a folder cannot be replaced by a file
    EXPECT_FALSE(platform::replaceFileContents(file, Bytes{1}));
    // A missing parent folder also makes the replacement fail.
    EXPECT_FALSE(platform::replaceFileContents(dir.path() / "missing" / "state", Bytes{1}));

    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        entries.push_back(entry.path());
    }
    // Only the folder created above remains, so neither failure left a temporary file in the
    // directory.
    EXPECT_EQ(entries, std::vector<std::filesystem::path>{file});
}

// Reads stop at their bound: a sparse file claiming far more than the bound
// is refused from its size, without reading or allocating it, and a FIFO
// without a writer is refused at once instead of blocking.
TEST(FileContentsTest, ReadsAreBoundedAndNeverBlock)
{
    qmtest::TempDir dir;
    const auto exact = dir.path() / "exact";
    ASSERT_TRUE(platform::replaceFileContents(exact, Bytes(1000, 7)));
    const auto sparse = dir.path() / "sparse";
    ASSERT_TRUE(platform::replaceFileContents(sparse, Bytes{1}));
    // Shifting 100 left by 30 claims 100 GiB while the disk holds almost nothing.
    std::filesystem::resize_file(sparse, std::uintmax_t{100} << 30);
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    platform::LogCapture capture;
    EXPECT_EQ(platform::readFileContents(exact, 1000), Bytes(1000, 7));
    // A bound one byte below the file's size refuses the whole read, and the log names both
    // numbers.
    EXPECT_FALSE(platform::readFileContents(exact, 999).has_value());
    EXPECT_TRUE(capture.contains("FileContents: refused " + exact.string() +
                                 ": 1000 bytes, more than 999"));
    EXPECT_FALSE(platform::readFileText(sparse, platform::kMaxRuleListFileSize).has_value());
    EXPECT_FALSE(platform::readFileContents(fifo, platform::kMaxSmallFileSize).has_value());
    // A folder is refused like any other non-regular file.
    EXPECT_FALSE(platform::readFileContents(dir.path(), platform::kMaxSmallFileSize).has_value());
}

// A stream is opened only over a regular file; a FIFO is refused at once.
TEST(FileContentsTest, StreamsOpenOnlyRegularFiles)
{
    qmtest::TempDir dir;
    const auto file = dir.path() / "list.txt";
    ASSERT_TRUE(platform::replaceFileContents(file, Bytes{'o', 'k'}));
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    auto stream = platform::openRegularFileStream(file);
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*stream), {}), "ok");
    // A FIFO, a folder and a missing path each give no stream.
    for (const auto& refused : {fifo, dir.path(), dir.path() / "missing"}) {
        EXPECT_FALSE(platform::openRegularFileStream(refused).has_value()) << refused;
    }
}

TEST(FileContentsTest, UnreadableFilesAreMovedAsideUnderFreeNames)
{
    qmtest::TempDir dir;
    const auto file = dir.path() / "state";
    // Each generation is written fresh and then moved aside, so three different files compete for
    // names.
    for (const std::uint8_t generation : {1, 2, 3}) {
        ASSERT_TRUE(platform::replaceFileContents(file, Bytes{generation}));
        EXPECT_TRUE(platform::moveUnreadableFileAside(file).has_value());
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    // The first move takes the plain suffix and later ones take -1, then -2, so no earlier copy is
    // overwritten.
    EXPECT_EQ(platform::readFileContents(dir.path() / "state.unreadable", 10), Bytes{1});
    EXPECT_EQ(platform::readFileContents(dir.path() / "state.unreadable-1", 10), Bytes{2});
    EXPECT_EQ(platform::readFileContents(dir.path() / "state.unreadable-2", 10), Bytes{3});
    // With nothing left at the path, moving it aside fails.
    EXPECT_FALSE(platform::moveUnreadableFileAside(file).has_value());
}

// Only old temporary files of our naming are swept; a folder once per process.
TEST(FileContentsTest, StaleTemporariesOfKilledWritersAreSwept)
{
    qmtest::TempDir dir;
    // Ten seconds older than the stale age, so aged files are clearly past the cutoff.
    const auto old = std::chrono::system_clock::to_time_t(
        std::chrono::system_clock::now() - platform::kStaleTemporaryAge - std::chrono::seconds(10));
    const struct {
        const char* name;
        bool aged;
        bool swept;
    } cases[] = {
        {"defaults.plist.a1B2c3", true, true},
        {"profile_x_unarchive.json.Zz09Qq", true, true},
        {"defaults.plist.a1B2c3d", true, false}, // seven characters
        {"defaults.plist.a1-2c3", true, false},  // not a letter or digit
        {".a1B2c3", true, false},                // no name before it
        {"defaults.plist", true, false},
        {"state.x4Y5z6", false, false}, // a writer may still be at it
    };
    for (const auto& c : cases) {
        const auto file = dir.path() / c.name;
        ASSERT_TRUE(platform::replaceFileContents(file, Bytes{1}));
        if (c.aged) {
            const utimbuf times{old, old};
            ASSERT_EQ(::utime(file.c_str(), &times), 0);
        }
    }
    // Only the two aged names with a six-character letter-or-digit suffix after a non-empty name
    // are removed.
    EXPECT_EQ(platform::removeStaleTemporaries(dir.path()), 2u);
    for (const auto& c : cases) {
        EXPECT_EQ(std::filesystem::exists(dir.path() / c.name), !c.swept) << c.name;
    }

    // The same folder swept again in this process is skipped, so even an aged file with a matching
    // name survives and the count is zero.
    const auto later = dir.path() / "late.plist.q1w2e3";
    ASSERT_TRUE(platform::replaceFileContents(later, Bytes{1}));
    const utimbuf times{old, old};
    ASSERT_EQ(::utime(later.c_str(), &times), 0);
    EXPECT_EQ(platform::removeStaleTemporaries(dir.path()), 0u);
    EXPECT_TRUE(std::filesystem::exists(later));
}

} // namespace
