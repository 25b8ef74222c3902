/*
 * Tests UrlComponents::parse, which splits a URL into an optional scheme and an optional host. The
 * scheme and host keep their case, and the host is percent-decoded. Parsing fails as a whole only
 * on characters the URL syntax does not allow.
 */
#include "platform/UrlComponents.h"

#include <gtest/gtest.h>

namespace {

using platform::UrlComponents;

TEST(UrlComponentsTest, SchemeAndHost)
{
    struct Case {
        const char* text;
        std::optional<std::string> scheme;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        {"https://www.example.com/path/page?q=1&r=2#top", "https", "www.example.com"},
        {"HTTP://user:pw@Example.com:8080", "HTTP", "Example.com"},
        {"http://ex%41mple.com/", "http", "exAmple.com"},
        {"http://[::1]:80/", "http", "[::1]"},
        {"file:///tmp/x", "file", ""},
        {"example.com", std::nullopt, std::nullopt},
        {"example.com/path", std::nullopt, std::nullopt},
        {"mailto:someone@example.com", "mailto", std::nullopt},
        {"//example.com/x", std::nullopt, "example.com"},
        {"", std::nullopt, std::nullopt},
        {"http://ex%00ample.com/", "http", std::nullopt},
        {"http://ex%FFample.com/", "http", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto components = UrlComponents::parse(c.text);
        ASSERT_TRUE(components.has_value()) << c.text;
        EXPECT_EQ(components->scheme, c.scheme) << c.text;
        EXPECT_EQ(components->host, c.host) << c.text;
    }
}

TEST(UrlComponentsTest, CharactersOutsideTheRfcFail)
{
    // Non-ASCII, a space, angle brackets, an unclosed bracket, a bad escape and an embedded NUL
    // each make parse return nullopt; the explicit length 15 keeps the bytes after the NUL.
    const std::string_view cases[] = {
        "http://bücher.example/",      "http://exa mple.com/",
        "http://example.com/<script>", "http://[::1/",
        "http://example.com/%zz",      std::string_view("http://a\0b.com/", 15)};
    for (const auto text : cases)
        EXPECT_FALSE(UrlComponents::parse(text).has_value()) << text;
}

} // namespace
