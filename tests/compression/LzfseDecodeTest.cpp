/*
 * Tests lzfseDecode on reference streams, on streams built by lzfseEncode and on streams assembled
 * byte by byte. Each stream is a run of blocks, each opened by a four-byte magic, and the stream
 * is closed by bvx$. lzvnStream wraps a hand-written LZVN payload. lzfseBlockStream drives the
 * encoder's block writer with chosen literals and one triple. withV1Blocks rewrites an encoded
 * stream's bvx2 blocks in the bvx1 header form, so the older layout is decoded too. The failure
 * tests cut, corrupt or misdescribe these pieces and expect an empty result.
 */
#include "CompressionTestSupport.h"
#include "platform/compression/LittleEndian.h"
#include "platform/compression/Lzfse.h"
#include "platform/compression/LzfseBlockEncoder.h"
#include "platform/compression/LzfseBlockHeader.h"
#include "support/Bytes.h"

#include <fstream>
#include <random>
#include <sstream>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<std::uint8_t>;

// One line of MANIFEST.tsv: the stream's file name, its byte size, its decoded size and the
// SHA-256 of the decoded bytes.
struct ManifestRow {
    std::string file;
    std::size_t size;
    std::size_t decodedSize;
    std::string sha256;
};

// Reads whitespace-separated fields line by line and skips any line that does not yield all four,
// such as a header with non-numeric sizes. If the file cannot be opened, getline fails at once and
// no rows are returned.
std::vector<ManifestRow> readManifest(const std::filesystem::path& folder)
{
    std::ifstream manifest(folder / "MANIFEST.tsv");
    std::vector<ManifestRow> rows;
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        ManifestRow row;
        if (fields >> row.file >> row.size >> row.decodedSize >> row.sha256) {
            rows.push_back(row);
        }
    }
    return rows;
}

void append(Bytes& bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Lowest byte first, so 5 becomes 05 00 00 00.
void appendU32(Bytes& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A stream of one "bvxn" block with the given payload.
Bytes lzvnStream(std::uint32_t rawBytes, const Bytes& payload)
{
    // Layout: the magic, the decoded size, the payload size, the payload, then the end marker.
    Bytes stream;
    append(stream, "bvxn");
    appendU32(stream, rawBytes);
    appendU32(stream, static_cast<std::uint32_t>(payload.size()));
    stream.insert(stream.end(), payload.begin(), payload.end());
    append(stream, "bvx$");
    return stream;
}

using qmtest::bytesOf;

// Rewrites every "bvx2" block of a stream in the "bvx1" form, whose header
// spells out the fields and frequencies.
Bytes withV1Blocks(const Bytes& stream)
{
    using namespace platform::lzfse;
    Bytes out;
    std::size_t position = 0;
    for (;;) {
        // Both the magic and the following word are read before the block kind is known.
        const std::string_view magic(reinterpret_cast<const char*>(stream.data() + position), 4);
        const std::uint32_t raw = loadLittleEndian<std::uint32_t>(stream.data() + position + 4);
        if (magic == "bvx$") {
            append(out, magic);
            return out;
        }
        // For a stored block the word is its byte count, so the block is copied unchanged: 8
        // header bytes plus that many.
        if (magic == "bvx-") {
            out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(position),
                       stream.begin() + static_cast<std::ptrdiff_t>(position + 8 + raw));
            position += 8 + raw;
            continue;
        }
        // parsed->size is the length of the compact v2 header, so the payload starts that far past
        // position.
        const auto parsed = parseV2Header(std::span(stream).subspan(position));
        if (magic != "bvx2" || !parsed) {
            throw std::runtime_error("unexpected block");
        }
        const LzfseBlockHeader& h = parsed->header;
        // The v1 header gives each field its own fixed offset at full width. Counts start at 12,
        // final bit counts and starting states at 28, and the four frequency tables follow from 50
        // at two bytes per entry.
        Bytes header(kV1HeaderSize, 0);
        std::uint8_t* p = header.data();
        storeLittleEndian(p, kV1BlockMagic);
        storeLittleEndian(p + 4, h.rawBytes);
        storeLittleEndian(p + 8, static_cast<std::uint32_t>(h.payloadBytes()));
        storeLittleEndian(p + 12, h.literalCount);
        storeLittleEndian(p + 16, h.matchCount);
        storeLittleEndian(p + 20, h.literalPayloadBytes);
        storeLittleEndian(p + 24, h.lmdPayloadBytes);
        storeLittleEndian(p + 28, static_cast<std::int32_t>(h.literalFinalBits));
        for (int i = 0; i < 4; ++i) {
            storeLittleEndian(p + 32 + 2 * i, h.literalStates[i]);
        }
        storeLittleEndian(p + 40, static_cast<std::int32_t>(h.lmdFinalBits));
        storeLittleEndian(p + 44, h.lState);
        storeLittleEndian(p + 46, h.mState);
        storeLittleEndian(p + 48, h.dState);
        std::size_t offset = 50;
        // Tables go out in the order L, M, D, literals; the length of each is chosen by comparing
        // its pointer with the header's arrays.
        for (const auto* table : {h.lFrequencies.data(), h.mFrequencies.data(),
                                  h.dFrequencies.data(), h.literalFrequencies.data()}) {
            const std::size_t count = table == h.lFrequencies.data()   ? kLSymbols
                                      : table == h.mFrequencies.data() ? kMSymbols
                                      : table == h.dFrequencies.data() ? kDSymbols
                                                                       : kLiteralSymbols;
            for (std::size_t i = 0; i < count; ++i, offset += 2) {
                storeLittleEndian(p + offset, table[i]);
            }
        }
        out.insert(out.end(), header.begin(), header.end());
        // Payload bytes are copied as they are, since only the header form changes; the rewritten
        // stream must decode to the same data.
        const std::size_t payload = position + parsed->size;
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(payload),
                   stream.begin() + static_cast<std::ptrdiff_t>(payload + h.payloadBytes()));
        position = payload + h.payloadBytes();
    }
}

// Skipped when the reference folder is absent. Otherwise every manifest row must match in stream
// size, decoded size and digest, and an empty manifest fails.
TEST(LzfseDecodeTest, ReferenceStreamsDecodeToTheirDigests)
{
    const auto folder = qmtest::lzfseTestdataFolder();
    if (!folder) {
        GTEST_SKIP() << "no LZFSE test data in " << QM_TESTDATA_DIR;
    }
    const auto rows = readManifest(*folder);
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const auto stream = qmtest::readBytes(*folder / row.file);
        ASSERT_EQ(stream.size(), row.size);
        const auto decoded = platform::lzfseDecode(stream);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->size(), row.decodedSize);
        EXPECT_EQ(qmtest::sha256Hex(*decoded), row.sha256);
    }
}

// Six million zeros encode to less than a quarter of their size. A decoder that sized its output
// from the stream's length would fall short; the result must still be all 6000000 bytes.
TEST(LzfseDecodeTest, OutputIsSizedFromTheStreamNotFromItsLength)
{
    const Bytes zeros(6000000, 0);
    const auto stream = platform::lzfseEncode(zeros);
    ASSERT_LT(stream.size() * 4, zeros.size());
    const auto decoded = platform::lzfseDecode(stream);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == zeros);
}

// The second argument caps the decoded size: 100000 bytes of text fail with a cap of 99999 and
// decode at exactly 100000, so the cap is inclusive.
TEST(LzfseDecodeTest, StreamsAboveTheSizeLimitFail)
{
    const auto stream = platform::lzfseEncode(qmtest::generatedText(100000));
    EXPECT_FALSE(platform::lzfseDecode(stream, 99999).has_value());
    EXPECT_TRUE(platform::lzfseDecode(stream, 100000).has_value());
}

TEST(LzfseDecodeTest, VersionOneBlocksDecode)
{
    // Text with 20000 random bytes put in at offset 70000. The bvx1 check on the result shows the
    // first block was rewritten before decoding.
    auto data = qmtest::generatedText(150000);
    const auto noise = qmtest::randomBytes(20000, 9);
    data.insert(data.begin() + 70000, noise.begin(), noise.end());
    const Bytes stream = withV1Blocks(platform::lzfseEncode(data));
    ASSERT_EQ(std::string(stream.begin(), stream.begin() + 4), "bvx1");
    const auto decoded = platform::lzfseDecode(stream);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == data);
}

// A stream of one "bvx2" block that says it stands for `rawBytes` bytes and
// holds `literals` and one triple, written by the encoder's block writer.
Bytes lzfseBlockStream(std::uint32_t rawBytes, std::vector<std::uint8_t> literals,
                       platform::lzfse::Lmd lmd)
{
    Bytes stream;
    platform::lzfse::LzfseBlockEncoder encoder;
    // The single triple is passed as a one-element span, and the end marker is appended by hand
    // after the block.
    encoder.encode(literals, std::span(&lmd, 1), Bytes(rawBytes, 'x'), stream);
    append(stream, "bvx$");
    return stream;
}

// The decoder writes a block into its size plus a few bytes of slack for
// wide copies; a triple that would take more must be refused before any
// byte is written (ASan reports a write past the output).
TEST(LzfseDecodeTest, TriplesBeyondTheBlockAreRefused)
{
    // Each case writes L literal 'a' bytes and one triple {L, M, D = 1} into a block that claims
    // 200 bytes; with distance 1 the match repeats 'a', so a case that fits decodes to 200 of
    // them. The second case asks for 33 + 200 = 233 bytes, 33 past the block.
    constexpr std::uint32_t kRawBytes = 200;
    const struct {
        const char* name;
        std::uint32_t literals;
        std::uint32_t match;
        bool decodes;
    } cases[] = {
        {"literals and match fill the block", 100, 100, true},
        {"match alone fits, one byte beyond the slack with the literals", 33, 200, false},
        {"literals and match far beyond the block", 120, 200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes literals(c.literals, 'a');
        const auto stream = lzfseBlockStream(kRawBytes, literals, {c.literals, c.match, 1});
        // The bvx2 magic shows the encoder wrote an LZFSE block rather than a stored one, so the
        // triple check is what gets tested.
        ASSERT_EQ(std::string(stream.begin(), stream.begin() + 4), "bvx2");
        const auto decoded = platform::lzfseDecode(stream);
        ASSERT_EQ(decoded.has_value(), c.decodes);
        if (decoded) {
            EXPECT_EQ(*decoded, Bytes(kRawBytes, 'a'));
        }
    }
}

TEST(LzfseDecodeTest, StoredBlocksAndTrailingBytes)
{
    // Two stored blocks, one of 5 bytes and one empty, then the end marker. The empty block adds
    // nothing and bytes after bvx$ are ignored.
    Bytes stream;
    append(stream, "bvx-");
    appendU32(stream, 5);
    append(stream, "hello");
    append(stream, "bvx-");
    appendU32(stream, 0);
    append(stream, "bvx$");
    append(stream, "after the end");
    const auto decoded = platform::lzfseDecode(stream);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "hello");
}

// Each LZVN opcode family, by hand: literals, then matches at a small,
// medium, large and the previous distance.
TEST(LzfseDecodeTest, LzvnOpcodesDecode)
{
    Bytes payload = {0xe4}; // 4 literals
    append(payload, "abcd");
    payload.insert(payload.end(), {0x48, 0x04}); // 1 literal, 4 bytes from 4 back
    append(payload, "e");
    payload.insert(payload.end(), {0xf2});                    // 2 bytes, previous distance
    payload.insert(payload.end(), {0xa1, 10 << 2 | 2, 0x00}); // 3 + (1 << 2 | 2) bytes from 10 back
    payload.insert(payload.end(), {0x0e, 0x16});              // nops
    payload.insert(payload.end(), {0x47, 0x05, 0x00});        // 1 literal, 3 bytes from 5 back
    append(payload, "Z");
    payload.insert(payload.end(), {0x46}); // 1 literal, 3 bytes at the previous distance
    append(payload, "Y");
    payload.insert(payload.end(), {0xe0, 0x00}); // 16 literals
    append(payload, "0123456789abcdef");
    payload.insert(payload.end(), {0xf0, 0x04}); // 20 bytes at the previous distance
    // The same eight bytes that DamagedLzvnBlocksFail calls end; without them a payload fails, as
    // its "no end of stream" case shows.
    payload.insert(payload.end(), {0x06, 0, 0, 0, 0, 0, 0, 0});

    // Replays each opcode by hand. Matches are copied one byte at a time from a fixed distance
    // back, so a copy longer than its distance, like 20 bytes from 5 back, repeats output it has
    // just produced.
    std::string expected = "abcd";
    expected += "e";
    expected += expected.substr(expected.size() - 4, 4);
    expected += expected.substr(expected.size() - 4, 2);
    for (int i = 0; i < 9; ++i) {
        expected += expected[expected.size() - 10];
    }
    expected += "Z";
    // Distance 5 set by the 0x47 triple is the one the later previous-distance opcodes reuse.
    for (int i = 0; i < 3; ++i) {
        expected += expected[expected.size() - 5];
    }
    expected += "Y";
    for (int i = 0; i < 3; ++i) {
        expected += expected[expected.size() - 5];
    }
    expected += "0123456789abcdef";
    for (int i = 0; i < 20; ++i) {
        expected += expected[expected.size() - 5];
    }

    // The block claims exactly the expected length, so producing more or fewer bytes fails the
    // decode.
    const auto decoded =
        platform::lzfseDecode(lzvnStream(static_cast<std::uint32_t>(expected.size()), payload));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), expected);
}

TEST(LzfseDecodeTest, DamagedLzvnBlocksFail)
{
    const Bytes end = {0x06, 0, 0, 0, 0, 0, 0, 0};
    // Closes a payload with the end sequence; the cases about running out of payload or lacking
    // the end leave it off.
    const auto withEnd = [&](Bytes payload) {
        payload.insert(payload.end(), end.begin(), end.end());
        return payload;
    };
    struct Case {
        const char* name;
        std::uint32_t rawBytes;
        Bytes payload;
    };
    // In numbers: raw size 2 against three literals announces too few bytes, 4 against three
    // announces too many, and 100000 against one literal claims far more than the payload can
    // produce.
    const std::vector<Case> cases = {
        {"undefined opcode", 1, withEnd({0xe1, 'a', 0x1e})},
        {"undefined opcode range", 1, withEnd({0xe1, 'a', 0x70})},
        {"distance before the start", 5, withEnd({0xe1, 'a', 0x00, 0x02})},
        {"distance zero", 4, withEnd({0xe1, 'a', 0x00, 0x00})},
        {"previous distance before any", 4, withEnd({0xe1, 'a', 0xf3})},
        {"more bytes than announced", 2, withEnd({0xe3, 'a', 'b', 'c'})},
        {"fewer bytes than announced", 4, withEnd({0xe3, 'a', 'b', 'c'})},
        {"literals beyond the payload", 3, {0xe3, 'a'}},
        {"no end of stream", 1, {0xe1, 'a'}},
        {"announces far more than its payload can hold", 100000, withEnd({0xe1, 'a'})},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_FALSE(
            platform::lzfseDecode(lzvnStream(testCase.rawBytes, testCase.payload)).has_value());
    }
}

// Each case breaks the container rather than a block's content: no input, no end marker, an
// unknown magic, a stored length of 16 with one byte before bvx$, a marker cut to three bytes, or
// a bvx2 header with no room for its fixed fields.
TEST(LzfseDecodeTest, MalformedStreamsFail)
{
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"no end marker", bytesOf("bvx-\x01\x00\x00\x00"
                                  "x"sv)},
        {"unknown magic", bytesOf("bvx3\x00\x00\x00\x00"
                                  "bvx$"sv)},
        {"stored block longer than the stream", bytesOf("bvx-\x10\x00\x00\x00"
                                                        "xbvx$"sv)},
        {"cut end marker", bytesOf("bvx")},
        {"v2 header shorter than its fixed part", bytesOf("bvx2\x00\x00\x00\x00"
                                                          "bvx$"sv)},
    };
    for (const auto& [name, stream] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(platform::lzfseDecode(stream).has_value());
    }
}

// Every cut of a stream lacks the end marker or part of a block.
TEST(LzfseDecodeTest, TruncatedStreamsFail)
{
    // The v1 form and, when present, a reference stream are checked in the same way.
    std::vector<Bytes> streams = {
        platform::lzfseEncode(qmtest::generatedText(20000)),
        withV1Blocks(platform::lzfseEncode(qmtest::generatedText(3000))),
    };
    if (const auto folder = qmtest::lzfseTestdataFolder()) {
        streams.push_back(qmtest::readBytes(*folder / "small-text.txt.lzfse"));
    }
    for (const auto& stream : streams) {
        // Every prefix, from 0 bytes up to one byte short of the whole stream, must fail.
        for (std::size_t length = 0; length < stream.size(); ++length) {
            ASSERT_FALSE(platform::lzfseDecode(std::span(stream).first(length)).has_value())
                << length;
        }
    }
}

// Flipped bits and random bytes either fail or decode to something; under
// the sanitizers neither reads or writes out of bounds.
TEST(LzfseDecodeTest, FlippedBitsAndRandomStreamsStayInBounds)
{
    std::vector<Bytes> streams = {
        platform::lzfseEncode(qmtest::generatedText(30000)),
        withV1Blocks(platform::lzfseEncode(qmtest::generatedText(30000))),
    };
    if (const auto folder = qmtest::lzfseTestdataFolder()) {
        streams.push_back(qmtest::readBytes(*folder / "small-text.txt.lzfse"));
        streams.push_back(qmtest::readBytes(*folder / "medium-text.txt.lzfse"));
    }
    // Fixed seed, so the same bits are flipped on every run.
    std::mt19937 random(11);
    int failures = 0;
    int runs = 0;
    for (const auto& original : streams) {
        for (int i = 0; i < 400; ++i, ++runs) {
            Bytes stream = original;
            // One to three single-bit flips per copy. The cap of 1 << 24 bytes bounds what a
            // corrupted size field may ask for.
            for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips) {
                stream[random() % stream.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            }
            failures += platform::lzfseDecode(stream, 1 << 24).has_value() ? 0 : 1;
        }
    }
    // More than half of the corrupted streams must be rejected; the rest may decode to anything,
    // as long as no access goes out of bounds.
    EXPECT_GT(failures, runs / 2);

    // Random bytes after each magic.
    for (const std::string_view magic : {"bvx1", "bvx2", "bvxn", "bvx-"}) {
        for (int i = 0; i < 300; ++i) {
            Bytes stream = bytesOf(magic);
            const auto noise =
                qmtest::randomBytes(random() % 3000, static_cast<std::uint32_t>(random()));
            stream.insert(stream.end(), noise.begin(), noise.end());
            EXPECT_FALSE(platform::lzfseDecode(stream, 1 << 24).has_value());
        }
    }
}

} // namespace
