/*
 * Checks hostFromURL, schemeFromURL and schemeAndHostFromURL against one table of URLs.
 */
#include "model/UrlText.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlTextTest, HostAndScheme)
{
    struct Case {
        const char* url;
        qm::OptString host;
        qm::OptString scheme;
        qm::OptString schemeAndHost;
    };
    // Hosts come back in ASCII form, without port, path or query. Without a scheme, or with a
    // space in the host, all three results are absent. "about:blank" has a scheme but no host, so
    // schemeAndHost is absent as well.
    const Case cases[] = {
        {"https://www.example.com/path/page?q=1#top", "www.example.com", "https",
         "https://www.example.com"},
        {"http://shop.example.org:8080/", "shop.example.org", "http", "http://shop.example.org"},
        {"https://bücher.example/katalog?seite=2", "xn--bcher-kva.example", "https",
         "https://xn--bcher-kva.example"},
        {"http://日本語.jp/", "xn--wgv71a119e.jp", "http", "http://xn--wgv71a119e.jp"},
        {"example.com", std::nullopt, std::nullopt, std::nullopt},
        {"bücher.example", std::nullopt, std::nullopt, std::nullopt},
        {"http://exa mple.com/", std::nullopt, std::nullopt, std::nullopt},
        {"about:blank", std::nullopt, "about", std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::hostFromURL(c.url), c.host) << c.url;
        EXPECT_EQ(qm::schemeFromURL(c.url), c.scheme) << c.url;
        EXPECT_EQ(qm::schemeAndHostFromURL(c.url), c.schemeAndHost) << c.url;
    }
}

} // namespace
