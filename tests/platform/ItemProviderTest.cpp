/*
 * Tests that an item provider made from a file holds its exact bytes, a NUL byte included, and
 * that a missing path or a directory gives no provider.
 */
#include "platform/ItemProvider.h"

#include "support/TempDir.h"

#include <fstream>

#include <gtest/gtest.h>

namespace {

using platform::ItemProvider;

TEST(ItemProviderTest, MadeFromTheContentsOfAFile)
{
    qmtest::TempDir dir;
    const auto file = dir.path() / "rules.json";
    // The explicit length keeps the NUL byte in the string, so the comparison shows the file is
    // read as binary and not cut short at the zero.
    const std::string contents("[]\0\n", 4);
    std::ofstream(file, std::ios::binary) << contents;

    const auto provider = ItemProvider::withContentsOfFile(file);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->data(), contents);
    EXPECT_FALSE(ItemProvider::withContentsOfFile(dir.path() / "missing.json"));
    EXPECT_FALSE(ItemProvider::withContentsOfFile(dir.path()));
}

} // namespace
