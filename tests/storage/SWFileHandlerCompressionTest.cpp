/*
 * Checks SWFileHandler's LZFSE packing and unpacking by looking at both the bytes left on disk and
 * the exact log lines each call writes. Each test gets a fresh ScopedHome, a handler rooted at the
 * .Data folder under documents, and a LogCapture. Looping tests clear the capture at the start of
 * each case, so message lists and counts cover only that case. The rules-resource tests set
 * QUILLMERE_RESOURCES to a temporary folder, which lets them hand decodeRulesFile a damaged rules
 * file or none at all.
 */
#include "StorageTestSupport.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/compression/Lzfse.h"
#include "storage/SWFileHandler.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qm::kCompressionLZFSE;
using qm::Location;
using qm::SWFileHandler;
using Messages = std::vector<std::string>;

class SWFileHandlerCompressionTest : public testing::Test {
protected:
    // Declared before m_handler because members are built in declaration order, so the redirected
    // home exists by the time the handler's constructor makes its folder.
    qmtest::ScopedHome m_home;
    SWFileHandler m_handler{".Data", Location::documents};
    platform::LogCapture m_log;
};

// Appends a fixed line with a counter until the text reaches at least size bytes. The counter is
// the current length modulo 97, so the suffixes cycle and the text stays highly repetitive and
// compressible. For example, the first pass appends the line followed by "0".
std::string repeatedText(std::size_t size)
{
    std::string text;
    while (text.size() < size) {
        text += "||example.com^$third-party,domain=news.org " + std::to_string(text.size() % 97);
    }
    // The last appended piece usually overshoots, so the text is cut back to exactly size bytes.
    text.resize(size);
    return text;
}

TEST_F(SWFileHandlerCompressionTest, PackedFilesUnpackToTheOriginal)
{
    // Both inputs are expected to shrink. Their byte sizes are 204800 for the text and 1048576 for
    // the zeros.
    const std::vector<std::pair<const char*, qm::Bytes>> inputs = {
        {"text", qmtest::bytesOf(repeatedText(200 * 1024))},
        {"zeros, far more than four times their packed size", qm::Bytes(1 << 20, 0)},
    };
    for (const auto& [name, original] : inputs) {
        SCOPED_TRACE(name);
        // Cleared for each case, so the exact message list below holds only this iteration's
        // encode and decode lines.
        m_log.clear();
        ASSERT_TRUE(m_handler.writeToFile("original", original));

        EXPECT_TRUE(m_handler.compressionEncodeFile("original", "packed", kCompressionLZFSE));
        EXPECT_TRUE(m_handler.compressionDecodeFile("packed", "unpacked", kCompressionLZFSE));

        EXPECT_EQ(m_handler.readFromFile("unpacked"), original);
        const auto packedSize = m_handler.fileSize("packed");
        EXPECT_LT(packedSize, static_cast<std::int64_t>(original.size()));
        const auto sizes = "Original size: " + std::to_string(original.size());
        // Encoding logs one line with both sizes and decoding logs the original size alone. For
        // the text case that is "Original size: 204800 - Compressed size: M" and then "Original
        // size: 204800".
        EXPECT_EQ(m_log.messages(),
                  (Messages{sizes + " - Compressed size: " + std::to_string(packedSize), sizes}));
    }
}

TEST_F(SWFileHandlerCompressionTest, InputThatDoesNotShrinkIsNotPacked)
{
    // Inputs whose packed form would not be smaller. For these, encoding reports failure and
    // writes nothing, even over an existing target.
    const std::vector<std::pair<const char*, qm::Bytes>> inputs = {
        {"random", qmtest::randomBytes(64 * 1024)},
        {"one byte", qm::Bytes{'a'}},
        {"empty", qm::Bytes{}},
    };
    for (const auto& [name, original] : inputs) {
        SCOPED_TRACE(name);
        m_log.clear();
        ASSERT_TRUE(m_handler.writeToFile("original", original));
        // Recreated for each case so the test can show that a failed encode leaves an existing
        // target's content in place.
        ASSERT_TRUE(m_handler.writeToFile("previous", qmtest::bytesOf("previous")));

        EXPECT_FALSE(m_handler.compressionEncodeFile("original", "packed", kCompressionLZFSE));
        EXPECT_FALSE(m_handler.compressionEncodeFile("original", "previous", kCompressionLZFSE));

        EXPECT_FALSE(m_handler.fileExists("packed"));
        EXPECT_EQ(qmtest::textOf(m_handler.readFromFile("previous")), "previous");
        // Each of the two encode calls logs the same line once, so the count is exactly 2.
        EXPECT_EQ(m_log.count("FileHandler compressionEncodefile encoding failed size is 0"), 2u);
    }
}

TEST_F(SWFileHandlerCompressionTest, DamagedOrMissingSourcesWriteNothing)
{
    // Cutting a valid stream in half gives data that starts correctly but cannot be decoded
    // completely.
    const auto packed = platform::lzfseEncode(qmtest::bytesOf(repeatedText(4096)));
    auto damaged = packed;
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(m_handler.writeToFile("damaged", damaged));
    ASSERT_TRUE(m_handler.writeToFile("packed", packed));
    ASSERT_TRUE(m_handler.writeToFile("previous", qmtest::bytesOf("previous")));
    m_log.clear();

    EXPECT_FALSE(m_handler.compressionDecodeFile("damaged", "out", kCompressionLZFSE));
    EXPECT_FALSE(m_handler.compressionDecodeFile("missing", "out", kCompressionLZFSE));
    EXPECT_FALSE(m_handler.compressionEncodeFile("missing", "out", kCompressionLZFSE));
    // A valid packed file paired with the algorithm value 774 instead of kCompressionLZFSE must
    // also fail.
    EXPECT_FALSE(m_handler.compressionDecodeFile("packed", "out", 774));
    EXPECT_FALSE(m_handler.compressionDecodeFile("damaged", "previous", kCompressionLZFSE));

    EXPECT_FALSE(m_handler.fileExists("out"));
    EXPECT_EQ(qmtest::textOf(m_handler.readFromFile("previous")), "previous");
    // One message per call, in call order. A missing source logs "invalid source data" (spelled
    // differently for decode and encode), while bad data or the other algorithm logs the size-0
    // line.
    EXPECT_EQ(m_log.messages(),
              (Messages{"FileHandler compressionDecodefile decoding failed size is 0",
                        "FileHandler compressionDecodeFile invalid source data",
                        "FileHandler compressionEncodefile invalid source data",
                        "FileHandler compressionDecodefile decoding failed size is 0",
                        "FileHandler compressionDecodefile decoding failed size is 0"}));
}

// A small file whose blocks claim more than a store file may hold is refused
// from its headers, before anything is unpacked.
TEST_F(SWFileHandlerCompressionTest, UnpackingIsBoundedByTheStoreFileSize)
{
    // The blocks of 1 MiB of zeros, repeated past the bound, then the end marker.
    const qm::Bytes zeros(1 << 20, 0);
    // The last four bytes of the encoded stream are split off as the end marker, so the remaining
    // blocks can be repeated before a single marker.
    auto blocks = platform::lzfseEncode(zeros);
    const qm::Bytes endMarker(blocks.end() - 4, blocks.end());
    blocks.resize(blocks.size() - 4);
    qm::Bytes bomb;
    // Block copies are appended while the running total stays at or below the bound, so the total
    // always ends up above it. For example, with a bound of 3 MiB the loop runs for 0, 1, 2 and 3
    // MiB and appends four copies, claiming 4 MiB.
    for (std::uint64_t unpacked = 0; unpacked <= platform::kMaxStoreFileSize;
         unpacked += zeros.size()) {
        bomb.insert(bomb.end(), blocks.begin(), blocks.end());
    }
    bomb.insert(bomb.end(), endMarker.begin(), endMarker.end());
    ASSERT_TRUE(m_handler.writeToFile("bomb", bomb));

    EXPECT_FALSE(m_handler.compressionDecodeFile("bomb", "out", kCompressionLZFSE));

    EXPECT_FALSE(m_handler.fileExists("out"));
    // The refusal produces only the ordinary size-0 decode failure line.
    EXPECT_EQ(m_log.messages(),
              Messages{"FileHandler compressionDecodefile decoding failed size is 0"});
}

TEST_F(SWFileHandlerCompressionTest, RulesResourceUnpacksIntoTheRulesStoreFile)
{
    EXPECT_TRUE(m_handler.decodeRulesFile());

    // The unpacked rules file is the only entry in the handler's folder.
    EXPECT_EQ(qmtest::folderNames(m_handler.path()), Messages{"rules"});
    const auto messages = m_log.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Decoding rules file ...");
    // The logged size must equal the size of the written file.
    EXPECT_EQ(messages[1], "Original size: " + std::to_string(m_handler.fileSize("rules")));
    EXPECT_EQ(messages[2], "Finished decoding");
    EXPECT_EQ(qmtest::runSql(m_handler.getFilePath("rules"), "SELECT COUNT(*) FROM Rules"),
              std::nullopt);
}

TEST_F(SWFileHandlerCompressionTest, DamagedRulesResourceStillFinishes)
{
    qmtest::TempDir resources;
    // The content must not decode.
    qmtest::writeFile(resources.path() / "rules", "bvx2 and nothing that decodes");
    qmtest::ScopedEnvironment bundle("QUILLMERE_RESOURCES", resources.path().string());

    EXPECT_FALSE(m_handler.decodeRulesFile());

    // "Finished decoding" is logged even after the decode fails, and the failed decode leaves no
    // file behind.
    EXPECT_EQ(m_log.messages(),
              (Messages{"Decoding rules file ...",
                        "FileHandler compressionDecodefile decoding failed size is 0",
                        "Finished decoding"}));
    EXPECT_TRUE(qmtest::folderNames(m_handler.path()).empty());
}

TEST_F(SWFileHandlerCompressionTest, MissingRulesResourceIsAFault)
{
    qmtest::TempDir resources;
    qmtest::ScopedEnvironment bundle("QUILLMERE_RESOURCES", resources.path().string());

    EXPECT_FALSE(m_handler.decodeRulesFile());

    // Only the second entry is checked. It must be at Fault level in the "file" category.
    const auto entries = m_log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].message, "FileHandler decodeRulesFile no rules file");
    EXPECT_EQ(entries[1].level, platform::LogLevel::Fault);
    EXPECT_EQ(entries[1].category, "file");
    EXPECT_TRUE(qmtest::folderNames(m_handler.path()).empty());
}

} // namespace
