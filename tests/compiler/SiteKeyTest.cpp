/*
 * Checks the host helpers that decide whether an address belongs to the same site as a page.
 * graphemeClusterCount counts characters as a reader sees them, and reverseLabels reverses a
 * host's dot-separated labels. siteKey builds a reversed key from a host's top labels, and
 * isFirstParty compares the keys of a page location and an address's host.
 */
#include "compiler/SiteKey.h"

#include <gtest/gtest.h>

namespace {

using qm::OptString;

TEST(SiteKeyTest, GraphemeClustersAreUserPerceivedCharacters)
{
    EXPECT_EQ(qm::graphemeClusterCount(""), 0u);
    EXPECT_EQ(qm::graphemeClusterCount("com"), 3u);
    // e + combining acute accent, twice: four code points, two characters.
    EXPECT_EQ(qm::graphemeClusterCount("e\xCC\x81"
                                       "e\xCC\x81"),
              2u);
    // Two regional indicators make one flag.
    EXPECT_EQ(qm::graphemeClusterCount("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7"), 1u);
    // Two three-byte characters count as two.
    EXPECT_EQ(qm::graphemeClusterCount("\xE4\xB8\xAD\xE5\x9B\xBD"), 2u);
}

TEST(SiteKeyTest, LabelsAreReversed)
{
    EXPECT_EQ(qm::reverseLabels("cdn.example.com"), "com.example.cdn");
    EXPECT_EQ(qm::reverseLabels("localhost"), "localhost");
    // Empty labels are kept in place.
    EXPECT_EQ(qm::reverseLabels("a..b"), "b..a");
    EXPECT_EQ(qm::reverseLabels(""), "");
}

TEST(SiteKeyTest, SiteKeyByTopLevelLabel)
{
    // "com" gives two labels, while "info", "museum", the one-character "c" and a bare label give
    // none. A two-character top-level label such as "uk" takes a third label when there is one, so
    // "x.a.co.uk" and "a.co.uk" both give "uk.co.a" and "a.uk" gives "uk.a".
    const struct {
        const char* host;
        OptString key;
    } cases[] = {
        {"localhost", std::nullopt},
        {"", std::nullopt},
        {"example.com", "com.example"},
        {"cdn.shop.example.com", "com.example"},
        {"example.info", std::nullopt},
        {"a.b.example.museum", std::nullopt},
        {"example.c", std::nullopt},
        {"a.co.uk", "uk.co.a"},
        {"x.a.co.uk", "uk.co.a"},
        {"a.uk", "uk.a"},
        {"uk", std::nullopt},
        // Top-level labels counted in characters, not bytes or code points.
        {"example.\xE4\xB8\xAD\xE5\x9B\xBD", "\xE4\xB8\xAD\xE5\x9B\xBD.example"},
        {"a.b.e\xCC\x81"
         "e\xCC\x81",
         "e\xCC\x81"
         "e\xCC\x81.b.a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::siteKey(c.host), c.key) << c.host;
    }
}

TEST(SiteKeyTest, FirstPartyAddresses)
{
    // Hosts match when their site keys are equal, so subdomains on either side count. Where the
    // location has no site key, only identical text counts: "example.info" against itself and ""
    // against "", but not against a URL.
    const struct {
        const char* location;
        const char* address;
        bool firstParty;
    } cases[] = {
        {"example.com", "https://example.com/a.png", true},
        {"example.com", "https://cdn.img.example.com/a.png", true},
        {"www.example.com", "https://static.example.com/a.png", true},
        {"example.com", "https://tracker.net/a.png", false},
        // A longer label that starts with the site's name is another site.
        {"example.com", "https://examples.com/a.png", false},
        {"example.com", "", false},
        {"example.com", "about:blank", false},
        {"example.com", "data:image/png;base64,AAAA", false},
        {"example.com", "not a url", false},
        {"a.co.uk", "http://img.a.co.uk/x", true},
        {"a.co.uk", "http://b.co.uk/x", false},
        {"a.uk", "http://img.a.uk/x", true},
        {"a.uk", "http://b.uk/x", false},
        // No site key: only the very same text counts.
        {"localhost", "http://localhost/x", false},
        {"example.info", "https://example.info/x", false},
        {"example.info", "example.info", true},
        {"", "", true},
        // The address's host in its ASCII form.
        {"xn--bcher-kva.de",
         "https://shop.b\xC3\xBC"
         "cher.de/x",
         true},
    };
    for (const auto& c : cases) {
        // Streams the pair into the message of a failing case.
        EXPECT_EQ(qm::isFirstParty(c.location, c.address), c.firstParty)
            << c.location << " " << c.address;
    }
}

} // namespace
