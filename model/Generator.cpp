#include "model/Generator.h"

#include "model/FormatSpecifiers.h"
#include "platform/Clock.h"
#include "platform/Random.h"

#include <array>
#include <cstdio>
#include <openssl/evp.h>
#include <optional>
#include <span>

namespace qm {
namespace {

constexpr std::size_t kNewIdentifierBytes = 5;
constexpr std::size_t kListIdentifierBytes = 20;

std::string hexOf(std::span<const unsigned char> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

// SHA-1, fetched once: a digest named at each call is looked up again each
// time, which costs more than hashing a short seed.
const EVP_MD* sha1()
{
    static const EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    return fetched;
}

// The first `count` bytes of the SHA-1 digest of the seed, in hex.
std::string digestText(std::string_view seed, std::size_t count)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    const auto* digestType = sha1();
    if (!digestType ||
        EVP_Digest(seed.data(), seed.size(), digest.data(), &length, digestType, nullptr) != 1 ||
        length < count)
        std::abort(); // SHA-1 of a short text cannot fail short of a broken libcrypto
    return hexOf(std::span(digest.data(), count));
}

// "%06x" of the low 24 bits of a random number.
std::string randomText()
{
    char text[7];
    std::snprintf(text, sizeof text, "%06x",
                  static_cast<unsigned>(platform::random32() & 0xffffff));
    return text;
}

std::string newIdentifier(std::string_view kind)
{
    std::string seed(kind);
    seed += '.';
    seed += randomText();
    seed += '.';
    seed += formatDouble(platform::currentTimestamp());
    return digestText(seed, kNewIdentifierBytes);
}

std::optional<std::string_view> listWord(BlockerAction action)
{
    switch (action) {
    case BlockerAction::allowWebsites:
        return "WhitelistWebsites";
    case BlockerAction::blockWebsites:
        return "BlockWebsites";
    case BlockerAction::secureWebsites:
        return "SecureWebsites";
    default:
        return std::nullopt;
    }
}

} // namespace

std::string Generator::profileID()
{
    return newIdentifier("Profile");
}

void Generator::setUpDigest()
{
    digestText({}, 1);
}

std::string Generator::customRuleID()
{
    return newIdentifier("CustomRule");
}

std::string Generator::customRuleID(BlockerAction action, std::string_view blockerProfileID)
{
    const auto word = listWord(action);
    if (!word)
        return customRuleID();
    std::string seed = "CustomRule.";
    seed += *word;
    seed += '.';
    seed += blockerProfileID;
    return digestText(seed, kListIdentifierBytes);
}

} // namespace qm
