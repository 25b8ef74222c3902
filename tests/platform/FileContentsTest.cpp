#include "platform/FileContents.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FileContentsTest, ReplacesAndReadsWholeFiles)
{
    qmtest::TempDir dir;
    const auto file = dir.path() / "state";
    EXPECT_FALSE(platform::readFileContents(file).has_value());

    const Bytes first{1, 2, 3, 0, 4};
    ASSERT_TRUE(platform::replaceFileContents(file, first));
    EXPECT_EQ(platform::readFileContents(file), first);

    const Bytes second{9};
    ASSERT_TRUE(platform::replaceFileContents(file, second));
    EXPECT_EQ(platform::readFileContents(file), second);

    ASSERT_TRUE(platform::replaceFileContents(file, Bytes{}));
    EXPECT_EQ(platform::readFileContents(file), Bytes{});
}

TEST(FileContentsTest, AFailedReplacementLeavesNothingBehind)
{
    qmtest::TempDir dir;
    const auto file = dir.path() / "state";
    std::filesystem::create_directory(file); // a folder cannot be replaced by a file
    EXPECT_FALSE(platform::replaceFileContents(file, Bytes{1}));
    EXPECT_FALSE(platform::replaceFileContents(dir.path() / "missing" / "state", Bytes{1}));

    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        entries.push_back(entry.path());
    }
    EXPECT_EQ(entries, std::vector<std::filesystem::path>{file});
}

} // namespace
