/*
 * Tests lzfseEncode by decoding its output with lzfseDecode and by bounding its size. Generated
 * data and the reference originals must round-trip, and encodings must stay within fixed limits or
 * the size of the reference streams. It also checks the stream's shape: bvx2 blocks for
 * compressible input, one bvx- stored block for random bytes, and bvx$ last. The sink form of
 * lzfseEncode must hand over the same stream in pieces and stop when the sink refuses one.
 */
#include "CompressionTestSupport.h"
#include "platform/compression/Lzfse.h"

#include <filesystem>
#include <span>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Four bytes at offset, as a string; the caller must leave that many bytes there.
std::string magicAt(const std::vector<std::uint8_t>& stream, std::size_t offset)
{
    return {stream.begin() + static_cast<std::ptrdiff_t>(offset),
            stream.begin() + static_cast<std::ptrdiff_t>(offset + 4)};
}

// An ASSERT in a helper returns only from the helper, so a failed decode skips the comparison but
// not the rest of the calling test.
void expectRoundTrip(const std::vector<std::uint8_t>& data)
{
    const auto stream = platform::lzfseEncode(data);
    const auto decoded = platform::lzfseDecode(stream);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == data) << "decoded " << decoded->size() << " of " << data.size()
                                  << " bytes";
}

struct GeneratedCase {
    const char* name;
    std::vector<std::uint8_t> data;
    std::size_t mostEncodedBytes;
};

TEST(LzfseEncodeTest, GeneratedDataRoundTrips)
{
    std::vector<std::uint8_t> mixed = qmtest::generatedText(300000);
    const auto noise = qmtest::randomBytes(100000, 3);
    mixed.insert(mixed.begin() + 150000, noise.begin(), noise.end());
    // Upper bounds on the encoded size. "one byte" allows 13: an 8-byte stored header, the byte
    // itself and the 4-byte end marker. Text must shrink to a third and 6 MB of zeros to 6000
    // bytes.
    const std::vector<GeneratedCase> cases = {
        {"empty", {}, 4},
        {"one byte", {'x'}, 13},
        {"short text", {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}, 24},
        {"text", qmtest::generatedText(200000), 200000 / 3},
        {"random", qmtest::randomBytes(200000, 1), 200000 + 12 * 10},
        {"zeros 6 MB", std::vector<std::uint8_t>(6000000, 0), 6000},
        {"text with noise", mixed, 300000 / 3 + 100100},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        expectRoundTrip(testCase.data);
        EXPECT_LE(platform::lzfseEncode(testCase.data).size(), testCase.mostEncodedBytes);
    }
}

TEST(LzfseEncodeTest, EmptyInputIsTheEndMarkerAlone)
{
    // Empty input writes no block at all.
    const auto stream = platform::lzfseEncode({});
    EXPECT_EQ(std::string(stream.begin(), stream.end()), "bvx$");
    const auto decoded = platform::lzfseDecode(stream);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->empty());
}

TEST(LzfseEncodeTest, CompressibleDataUsesLzfseBlocksAndIncompressibleDataIsStored)
{
    const auto text = platform::lzfseEncode(qmtest::generatedText(100000));
    EXPECT_EQ(magicAt(text, 0), "bvx2");
    EXPECT_EQ(magicAt(text, text.size() - 4), "bvx$");

    const auto random = platform::lzfseEncode(qmtest::randomBytes(5000, 2));
    EXPECT_EQ(magicAt(random, 0), "bvx-");
    // 5000 stored bytes plus the 8-byte block header and the 4-byte end marker.
    EXPECT_EQ(random.size(), 5000u + 8 + 4);
}

TEST(LzfseEncodeTest, ReferenceOriginalsRoundTrip)
{
    const auto folder = qmtest::lzfseTestdataFolder();
    if (!folder) {
        GTEST_SKIP() << "no LZFSE test data in " << QM_TESTDATA_DIR;
    }
    int originals = 0;
    // Any file that neither ends in .lzfse nor is the manifest counts as an original.
    for (const auto& entry : std::filesystem::directory_iterator(*folder)) {
        if (entry.path().extension() == ".lzfse" || entry.path().filename() == "MANIFEST.tsv") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        expectRoundTrip(qmtest::readBytes(entry.path()));
        ++originals;
    }
    EXPECT_GT(originals, 0);
}

TEST(LzfseEncodeTest, EncodingsAreNoLargerThanTheReferenceStreams)
{
    const auto folder = qmtest::lzfseTestdataFolder();
    if (!folder) {
        GTEST_SKIP() << "no LZFSE test data in " << QM_TESTDATA_DIR;
    }
    int streams = 0;
    // Each reference stream is decoded to its original and encoded again; the result may not be
    // larger than the reference.
    for (const auto& entry : std::filesystem::directory_iterator(*folder)) {
        if (entry.path().extension() != ".lzfse") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        const auto reference = qmtest::readBytes(entry.path());
        const auto original = platform::lzfseDecode(reference);
        ASSERT_TRUE(original.has_value());
        EXPECT_LE(platform::lzfseEncode(*original).size(), reference.size());
        ++streams;
    }
    EXPECT_GT(streams, 0);
}

TEST(LzfseEncodeTest, SinkGetsTheWholeStreamAndRefusingStopsIt)
{
    // Text followed by random bytes gives several blocks. Joined together, the pieces must equal
    // the one-shot encoding and must come in more than two calls.
    auto data = qmtest::generatedText(300000);
    const auto noise = qmtest::randomBytes(200000, 4);
    data.insert(data.end(), noise.begin(), noise.end());
    std::vector<std::uint8_t> pieces;
    int calls = 0;
    EXPECT_TRUE(platform::lzfseEncode(data, [&](std::span<const std::uint8_t> piece) {
        pieces.insert(pieces.end(), piece.begin(), piece.end());
        ++calls;
        return true;
    }));
    EXPECT_TRUE(pieces == platform::lzfseEncode(data));
    EXPECT_GT(calls, 2);

    // A sink that returns false stops lzfseEncode after the first piece and makes it return false.
    int offered = 0;
    EXPECT_FALSE(platform::lzfseEncode(data, [&](std::span<const std::uint8_t>) {
        ++offered;
        return false;
    }));
    EXPECT_EQ(offered, 1);
}

} // namespace
