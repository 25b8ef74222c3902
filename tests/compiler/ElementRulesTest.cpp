#include "compiler/ElementRules.h"

#include "model/SWProfileRule.h"
#include "platform/Bundle.h"
#include "platform/Subprocess.h"
#include "support/TempDir.h"

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

namespace {

using qm::BlockerAction;
using qm::BlockerDomainType;
using qm::BlockerType;
using qm::FilterInfo;
using qm::SWDataElement;
using qm::SWSharedCustomRule;

// Serves both as field 0 of every element and as the page host given to elementRule, so the cases
// below treat hosts under example.com, such as img.example.com, as the page's own site.
constexpr char kPageHost[] = "www.example.com";
// Every expected block filter starts with this: a scheme, "://" with any further slashes, and an
// optional run ending in a dot, so the escaped host that follows also matches its subdomains.
constexpr char kPrefix[] = "^[^:]+://+([^:/]+\\.)?";

// The nine strings of a picked element: an image in a div on kPageHost unless set otherwise.
class Picked {
public:
    Picked& tag(std::string value) { return set(1, std::move(value)); }
    Picked& selector(std::string value) { return set(2, std::move(value)); }
    Picked& source(std::string value) { return set(3, std::move(value)); }
    Picked& currentSource(std::string value) { return set(4, std::move(value)); }
    // Writes fields 5, 7 and 8. No setter writes field 6, so it keeps its empty default; an empty
    // currentSource leaves the parent's source to stand alone.
    Picked& parent(std::string tag, std::string source, std::string currentSource = "")
    {
        set(5, std::move(tag));
        set(7, std::move(source));
        return set(8, std::move(currentSource));
    }

    SWDataElement element() const { return SWDataElement(m_fields); }
    // Field 3, the element's own source, which the last test prints when a pick gives no rule.
    const std::string& address() const { return m_fields[3]; }

private:
    // Returns *this so setters chain, as in Picked().tag("div").selector("div.banner > p").
    Picked& set(std::size_t index, std::string value)
    {
        m_fields[index] = std::move(value);
        return *this;
    }

    // Index order: page host, tag, selector, source, current source, parent tag, an unnamed field,
    // parent source, parent current source. Picked() alone is therefore an "img" with no address
    // inside a plain div.
    std::vector<std::string> m_fields = {kPageHost, "img", "#pick", "", "", "div", "", "", ""};
};

// An empty optional means elementRule made no rule for the element.
std::optional<SWSharedCustomRule> ruleOf(const Picked& picked)
{
    return qm::elementRule(kPageHost, picked.element());
}

// The rule ID must be exactly ten lowercase hex digits; a longer, shorter or uppercase ID fails
// the regex_match.
void expectPageRule(const SWSharedCustomRule& rule)
{
    EXPECT_EQ(rule.blocker(), BlockerType::custom);
    EXPECT_EQ(rule.domains(), kPageHost);
    EXPECT_EQ(rule.domainType(), BlockerDomainType::specifiedWebsites);
    EXPECT_EQ(rule.active(), 1);
    EXPECT_TRUE(std::regex_match(rule.ruleID(), std::regex("[0-9a-f]{10}"))) << rule.ruleID();
}

TEST(ElementRulesTest, OrdinaryElementIsHiddenBySelector)
{
    // A tag that is not a media tag takes the hide path: the filter matches any URL with
    // sensitivity 0 and no filterDomain, and the selector is kept verbatim.
    const auto rule = ruleOf(Picked().tag("div").selector("div.banner > p"));
    ASSERT_TRUE(rule);
    expectPageRule(*rule);
    EXPECT_EQ(rule->action(), BlockerAction::hideContent);
    EXPECT_EQ(rule->filter(), ".*");
    EXPECT_EQ(rule->selector(), "div.banner > p");
    EXPECT_EQ(rule->filterInfo(), FilterInfo::anyURL);
    EXPECT_EQ(rule->filterSensitive(), 0);
    EXPECT_FALSE(rule->filterDomain());
}

TEST(ElementRulesTest, MediaTagsAreExactAndCaseSensitive)
{
    for (const char* tag : {"img", "video", "audio", "embed", "object"}) {
        EXPECT_TRUE(qm::isMediaTag(tag)) << tag;
    }
    for (const char* tag : {"IMG", "Video", "picture", "iframe", ""}) {
        EXPECT_FALSE(qm::isMediaTag(tag)) << tag;
    }
    // Because "IMG" fails isMediaTag, this element is hidden by its default selector "#pick" even
    // though it has an address.
    const auto rule = ruleOf(Picked().tag("IMG").currentSource("https://a.com/x.png"));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->action(), BlockerAction::hideContent);
}

TEST(ElementRulesTest, ElementsThatMakeNoRule)
{
    const struct {
        const char* name;
        Picked picked;
    } cases[] = {
        {"hide rule with an empty selector", Picked().tag("div").selector("")},
        {"media without any address", Picked()},
        {"media address without a host", Picked().source("data:image/png;base64,AAAA")},
        {"media address that is no URL", Picked().source("img/a.png")},
        {"no host inside a foreign link",
         Picked().source("file:///a.png").parent("a", "https://b.org/")},
        {"unparsable address inside a foreign link",
         Picked().source("https://a.com/x y.png").parent("a", "https://b.org/")},
    };
    // Each case must give no rule: a hide rule needs a selector, and a media rule needs an address
    // with a host that can be parsed, or, inside a foreign link, a host to narrow the filter to.
    for (const auto& c : cases) {
        EXPECT_FALSE(ruleOf(c.picked)) << c.name;
    }
    // An element description of the wrong length is the empty element.
    EXPECT_FALSE(qm::elementRule(kPageHost, SWDataElement({"a", "b"})));
}

TEST(ElementRulesTest, PageWithoutHostMakesNoRule)
{
    // With an empty page host, neither the hide path nor the media path gives a rule.
    auto element = Picked().tag("div").element();
    EXPECT_FALSE(qm::elementRule("", element));
    element = Picked().source("https://cdn.a.com/x.png").element();
    EXPECT_FALSE(qm::elementRule("", element));
}

TEST(ElementRulesTest, MediaIsBlockedByExactAddress)
{
    // currentSource wins over source when both are set, so old.a.com never appears. The scheme is
    // replaced by kPrefix, and ".", "?", "+", "|" and "^" are each escaped with a backslash, while
    // filterDomain keeps the raw address.
    const auto rule = ruleOf(Picked()
                                 .source("https://old.a.com/s.png")
                                 .currentSource("https://cdn.a.com/img/x.png?w=2+h|1^"));
    ASSERT_TRUE(rule);
    expectPageRule(*rule);
    EXPECT_EQ(rule->action(), BlockerAction::blockContent);
    EXPECT_EQ(rule->filter(), std::string(kPrefix) + "cdn\\.a\\.com/img/x\\.png\\?w=2\\+h\\|1\\^");
    EXPECT_EQ(rule->filterSensitive(), 1);
    EXPECT_EQ(rule->filterDomain(), "https://cdn.a.com/img/x.png?w=2+h|1^");
    EXPECT_EQ(rule->filterInfo(), FilterInfo::contains);
    EXPECT_FALSE(rule->selector());
}

TEST(ElementRulesTest, SourceServesWhenCurrentSourceIsEmpty)
{
    // With currentSource empty, the address comes from source.
    const auto rule = ruleOf(Picked().source("https://cdn.a.com/s.png"));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->filter(), std::string(kPrefix) + "cdn\\.a\\.com/s\\.png");
}

TEST(ElementRulesTest, ExactAddressTailEndsAtTheNextSchemeSeparator)
{
    const auto rule = ruleOf(Picked().source("https://a.com/r?u=https://b.com/x"));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->filter(), std::string(kPrefix) + "a\\.com/r\\?u=https");
}

TEST(ElementRulesTest, TailEscapesEveryRegularExpressionCharacter)
{
    // Parentheses, brackets, braces, "$", "*", "\" and "." are escaped.
    const auto rule = ruleOf(Picked().source("https://a.com/p(1)[2]{3}$4*5\\6.png"));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->filter(),
              std::string(kPrefix) + "a\\.com/p\\(1\\)\\[2\\]\\{3\\}\\$4\\*5\\\\6\\.png");
    // Bytes outside printable ASCII as the browser writes them in addresses.
    const auto accented = ruleOf(Picked().source("https://a.com/b\xC3\xBC.png"));
    ASSERT_TRUE(accented);
    EXPECT_EQ(accented->filter(), std::string(kPrefix) + "a\\.com/b%C3%BC\\.png");
}

TEST(ElementRulesTest, MediaInForeignLinkIsBlockedByHost)
{
    // The media's host, ads.tracker.net, differs from both the page and the link's target, so the
    // filter keeps only the host. The port and path are dropped, and filterDomain is reduced to
    // the scheme plus the host.
    const auto rule = ruleOf(Picked()
                                 .currentSource("https://ads.tracker.net:8080/b/1.gif")
                                 .parent("a", "https://click.other.org/go"));
    ASSERT_TRUE(rule);
    expectPageRule(*rule);
    EXPECT_EQ(rule->action(), BlockerAction::blockContent);
    EXPECT_EQ(rule->filter(), std::string(kPrefix) + "ads\\.tracker\\.net");
    EXPECT_EQ(rule->filterDomain(), "https://ads.tracker.net");
    EXPECT_EQ(rule->filterSensitive(), 1);
}

TEST(ElementRulesTest, FirstPartyMediaOrLinkKeepsTheExactAddress)
{
    const std::string exact = std::string(kPrefix) + "ads\\.tracker\\.net/1\\.gif";
    const struct {
        const char* name;
        Picked picked;
        std::string filter;
    } cases[] = {
        {"link of the page's site",
         Picked()
             .source("https://ads.tracker.net/1.gif")
             .parent("a", "", "https://shop.example.com/offer"),
         exact},
        {"media of the page's site",
         Picked().source("https://img.example.com/1.gif").parent("a", "https://other.org/"),
         std::string(kPrefix) + "img\\.example\\.com/1\\.gif"},
        {"parent that is no link",
         Picked().source("https://ads.tracker.net/1.gif").parent("span", "https://other.org/"),
         exact},
        {"parent tag in capitals",
         Picked().source("https://ads.tracker.net/1.gif").parent("A", "https://other.org/"), exact},
    };
    // Only a lowercase "a" parent whose target lies off the page's site, holding media also off
    // the page's site, narrows the filter. The parent's current source counts as its target, as
    // the first case shows with an empty parent source.
    for (const auto& c : cases) {
        const auto rule = ruleOf(c.picked);
        ASSERT_TRUE(rule) << c.name;
        EXPECT_EQ(rule->filter(), c.filter) << c.name;
    }
}

// The rule objects made from hostile addresses and selectors are taken by
// the browser's content-rule-list compiler, so one pick cannot spoil the list.
TEST(ElementRulesTest, BrowserCompilesTheRulesOfPickedElements)
{
    // Each pick must give a rule. Unlike the case inside a foreign link above, a plain file
    // address with no host still gives one.
    const Picked picks[] = {
        Picked().source("https://a.com/p(1)[2]{3}$4*5\\6|7^8+9?.png"),
        Picked().source("https://a.com/((((("),
        Picked().source("https://a.com/b\xC3\xBC c.png"),
        Picked().source("file:///home/u/a.png"),
        Picked().source("https://x.ads.net/1.gif").parent("a", "https://o.org/"),
        Picked().tag("div").selector("div.banner > p"),
    };
    auto list = nlohmann::json::array();
    for (const auto& picked : picks) {
        const auto rule = ruleOf(picked);
        ASSERT_TRUE(rule) << picked.address();
        // Each rule goes through the same SWProfileRule conversion the profile store uses, so the
        // browser sees the JSON objects a real list would hold.
        list.push_back(qm::SWProfileRule::initWithSharedCustomRule(*rule).convertToSafariData2());
    }
    const qmtest::TempDir scratch;
    const auto file = scratch.path() / "list.json";
    // Binary mode writes the dump's bytes, including the raw non-ASCII ones, unchanged.
    std::ofstream(file, std::ios::binary) << list.dump();
    const auto host = platform::Bundle::helperExecutable("quillmere-browser-host");
    // The helper answers "OK <rules>" or "ERROR <message>". Expecting "OK 6" means every one of
    // the six rules compiled, and the whole list is printed on failure.
    const auto run = platform::runSubprocess({host.string(), "compile", file.string()});
    EXPECT_EQ(run.output, "OK " + std::to_string(std::size(picks)) + "\n") << list.dump(2);
}

} // namespace
