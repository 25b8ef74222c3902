/*
 * Helpers for compression tests: they find the LZFSE test data folder, read and write whole files,
 * hash bytes with SHA-256 through OpenSSL, and make deterministic text or random bytes of a given
 * size. Both generators seed their own engine, so the same arguments give the same bytes on every
 * run.
 */
#include "CompressionTestSupport.h"

#include <fstream>
#include <iomanip>
#include <iterator>
#include <openssl/evp.h>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qmtest {

std::optional<std::filesystem::path> lzfseTestdataFolder()
{
    const std::filesystem::path folder = std::filesystem::path(QM_TESTDATA_DIR) / "lzfse";
    // Without MANIFEST.tsv the folder counts as absent and std::nullopt is returned, so callers
    // can tell when the data is missing.
    if (!std::filesystem::is_regular_file(folder / "MANIFEST.tsv")) {
        return std::nullopt;
    }
    return folder;
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open " + path.string());
    }
    // Reads the whole file into the vector; an empty file gives an empty vector.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open or a failed write both throw.
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string sha256Hex(const std::vector<std::uint8_t>& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    // EVP_Digest sets this; for SHA-256 it is 32, giving 64 hex digits.
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    std::ostringstream hex;
    for (unsigned int i = 0; i < length; ++i) {
        // setw applies to one output only, so it is set for each byte; every byte prints as two
        // lowercase digits, 0x0a as "0a".
        hex << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(digest[i]);
    }
    return hex.str();
}

std::vector<std::uint8_t> generatedText(std::size_t size)
{
    static const char* const words[] = {
        "block", "rule",   "profile", "filter",  "domain",  "selector", "the",      "of",
        "and",   "script", "image",   "content", "blocker", "example",  "tracking", "ads"};
    // The fixed seed 7 gives the same text on every run.
    std::mt19937 random(7);
    std::vector<std::uint8_t> text;
    text.reserve(size);
    while (text.size() < size) {
        const std::string_view word = words[random() % std::size(words)];
        text.insert(text.end(), word.begin(), word.end());
        // About one separator in eleven is a newline.
        text.push_back(random() % 11 == 0 ? '\n' : ' ');
    }
    // The last word may run past size, so the text is cut back to exactly size bytes, possibly
    // mid-word; size 0 gives an empty vector.
    text.resize(size);
    return text;
}

std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes) {
        // Keeps the low eight bits of each 32-bit draw.
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

} // namespace qmtest
