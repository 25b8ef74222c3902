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
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::typedDomain(c.typed), c.shown) << c.typed;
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
        "word", "https://www.Two.com/x", "", "ONE.com", "listed.org", "one.com"};
    const auto added = qm::importedEntries(received, true, {"*listed.org"});
    EXPECT_EQ(added, (std::vector<std::string>{"*one.com", "*www.two.com"}));
    EXPECT_EQ(qm::importedEntries(received, false, {}),
              (std::vector<std::string>{"listed.org", "one.com", "www.two.com"}));

    auto list = added;
    list.push_back("*listed.org");
    EXPECT_TRUE(qm::importedEntries(received, true, list).empty());
}

} // namespace
