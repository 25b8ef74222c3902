#include "app/rules-editor/core/DomainEntry.h"

#include <gtest/gtest.h>

namespace {

namespace domain_messages = qm::domain_messages;

std::string entryOrMessage(std::string_view text, bool subdomains,
                           const std::vector<std::string>& others = {})
{
    const auto result = qm::domainEntry(text, subdomains, others);
    return result.index() == 0 ? std::get<0>(result) : "! " + std::get<1>(result);
}

// What the field shows after the keys, each typed at its end ('\b' erases
// the last character), as the field asks after every keystroke.
std::string typedKeyByKey(std::string_view keys)
{
    qm::TypedDomain field;
    for (const char key : keys) {
        std::string text = field.shown;
        if (key == '\b') {
            if (!text.empty()) {
                text.pop_back();
            }
        } else {
            text += key;
        }
        field = qm::typedDomain(text, field);
    }
    return field.shown;
}

TEST(DomainEntryTest, TypingLeavesTheLowerCasedHost)
{
    const struct {
        std::string typed;
        std::string shown;
    } cases[] = {
        {"HTTPS://WWW.Example.COM/Path?q", "www.example.com"},
        {"http://e", "e"},
        {"  Example.Com ", "example.com"},
        {"https://xn--bcher-kva.de/x", "bücher.de"},
        {"BÜCHER.de", "bücher.de"},
        {"Shop.Example.COM/cart", "shop.example.com"},
        {"a.com?q=1", "a.com"},
        {"a.com#top", "a.com"},
        // No host before the path, or a scheme still being typed: as typed.
        {"/cart", "/cart"},
        {"https:/", "https:/"},
        {"a.com:8080/x", "a.com:8080/x"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::typedDomain(c.typed).shown, c.shown) << c.typed;
    }
}

// Typed as pasted: once the path is cut, the keys that go on typing it at
// the end are no part of the host.
TEST(DomainEntryTest, AURLTypedKeyByKeyLeavesItsHostAsPasted)
{
    const struct {
        std::string keys;
        std::string shown;
    } cases[] = {
        {"https://Shop.Example.COM/cart", "shop.example.com"},
        {"http://a.com/b/c?d#e", "a.com"},
        {"Shop.Example.COM/cart", "shop.example.com"},
        {"https://Example.com", "example.com"},
        {"example.com", "example.com"},
        // Erasing ends the path: what is typed next is the host's again.
        {"a.com/x\bm.uk", "a.com.uk"},
        {"/a.com", "/a.com"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typedKeyByKey(c.keys), c.shown) << c.keys;
    }
}

TEST(DomainEntryTest, EntriesAreCheckedHostsInTheirIdnaForm)
{
    const std::string label100(100, 'a');
    const std::string label101(101, 'a');
    const struct {
        std::string text;
        bool subdomains;
        std::string result;
    } cases[] = {
        {"example.com", false, "example.com"},
        {"example.com", true, "*example.com"},
        {"bücher.de", false, "xn--bcher-kva.de"},
        {"a.b.c.d.e.f.g", false, "a.b.c.d.e.f.g"},
        {label100 + ".com", false, label100 + ".com"},
        {"", false, std::string("! ") + domain_messages::kInvalid},
        {"localhost", false, std::string("! ") + domain_messages::kInvalid},
        {"a b.com", false, std::string("! ") + domain_messages::kInvalid},
        {"a.b.c.d.e.f.g.h", false, std::string("! ") + domain_messages::kInvalid},
        {label101 + ".com", false, std::string("! ") + domain_messages::kInvalid},
        // "," separates the entries of a rule.
        {"a.com,b.com", false, std::string("! ") + domain_messages::kInvalid},
        // Upper case cannot be stored as typed; neither can what IDNA cannot encode.
        {"Example.com", false, std::string("! ") + domain_messages::kInvalid},
        {"a\u0378.com", false, std::string("! ") + domain_messages::kInvalid},
        {"ex*ample.com", false, std::string("! ") + domain_messages::kInvalid},
        // A URL or a host with a path gives its host; a path is never stored.
        {"shop.example.com/cart", false, "shop.example.com"},
        {"https://shop.example.com/cart", true, "*shop.example.com"},
        {"https://a.com", false, "a.com"},
        {"a.com?q", false, "a.com"},
        {"a.com:8080/x", false, std::string("! ") + domain_messages::kInvalid},
        {"/cart", false, std::string("! ") + domain_messages::kInvalid},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entryOrMessage(c.text, c.subdomains), c.result) << c.text;
    }
}

TEST(DomainEntryTest, AnEntryMayNotRepeatAnother)
{
    const std::vector<std::string> listed = {"a.com", "*b.com"};
    EXPECT_EQ(entryOrMessage("a.com", false, listed), std::string("! ") + domain_messages::kExists);
    EXPECT_EQ(entryOrMessage("b.com", true, listed), std::string("! ") + domain_messages::kExists);
    // The other subdomain choice is another entry.
    EXPECT_EQ(entryOrMessage("a.com", true, listed), "*a.com");
    // An edit is checked against the other entries only: unchanged passes.
    EXPECT_EQ(entryOrMessage("a.com", false, {"*b.com"}), "a.com");
    EXPECT_EQ(entryOrMessage("b.com", true, {"a.com"}), "*b.com");
}

TEST(DomainEntryTest, ImportedLinesEndOnTopInTheFilesOrder)
{
    // The service sends the last line of the file first.
    const std::vector<std::string> received = {
        "word", "https://www.Two.com/x", "", "ONE.com", "listed.org", "one.com", "three.net/a"};
    const auto added = qm::importedEntries(received, true, {"*listed.org"});
    EXPECT_EQ(added, (std::vector<std::string>{"*three.net", "*one.com", "*www.two.com"}));
    EXPECT_EQ(qm::importedEntries(received, false, {}),
              (std::vector<std::string>{"three.net", "listed.org", "one.com", "www.two.com"}));

    auto list = added;
    list.push_back("*listed.org");
    EXPECT_TRUE(qm::importedEntries(received, true, list).empty());
}

} // namespace
