/*
 * Supplies the shared golden data for the content-blocker tests. It holds rule field sets for the
 * top-URL and domain-list forms, plus rules whose objects the browser rejects, each with the
 * browser's message. It also reads the JSON fixture files. Each table is a function-local static,
 * built once on first call and returned by reference; its order is fixed and must match the lists
 * in the fixture files. makeRule turns a field set into a CustomRule.
 */
#include "SafariRuleGolden.h"

#include "platform/FileContents.h"

#include <stdexcept>

namespace qmtest {

qm::CustomRule makeRule(const SafariRuleFields& fields)
{
    qm::CustomRule rule;
    // Raw codes are cast without checks, so golden rules can carry codes such as 0 that have no
    // action type.
    rule.setAction(static_cast<qm::BlockerAction>(fields.action));
    rule.setSelector(fields.selector);
    rule.setFilter(fields.filter);
    rule.setResources(fields.resources);
    rule.setLoads(fields.loads);
    rule.setDomains(fields.domains);
    rule.setDomainType(static_cast<qm::BlockerDomainType>(fields.domainType));
    rule.setFilterSensitive(fields.filterSensitive);
    return rule;
}

const std::vector<GoldenRule>& topUrlGoldenRules()
{
    // Designated initializers leave every unnamed field at its default: action 1, website type 1,
    // case flag 0 and absent texts. A missing .selector therefore differs from .selector = "", as
    // the first entries contrast.
    static const std::vector<GoldenRule> rules = {
        {"hide, class selector", {.action = 2, .selector = ".ad-banner", .filter = ".*"}},
        {"hide, empty selector", {.action = 2, .selector = "", .filter = ".*"}},
        {"allow content, empty selector",
         {.action = 6, .selector = "", .filter = "^https?://cdn\\.example\\.com/"}},
        {"allow content, selector", {.action = 6, .selector = "#promo", .filter = "promo"}},
        {"allow websites, selector ignored when absent", {.action = 3, .filter = ".*"}},
        {"block, IDN filter in ASCII form",
         {.action = 1, .selector = ".unused", .filter = "^https?://bücher\\.example/ads"}},
        {"block websites, IDN filter in ASCII form",
         {.action = 5, .filter = "^https?://bücher\\.example/"}},
        {"secure content, case and lists",
         {.action = 8,
          .filter = "^http://shop\\.example/",
          .resources = "document,image",
          .loads = "third-party",
          .filterSensitive = 1}},
        {"secure websites, both loads",
         {.action = 7, .filter = ".*", .loads = "first-party,third-party"}},
        {"strip cookies, empty lists and case 0",
         {.action = 4, .filter = "^https?://", .resources = "", .loads = ""}},
        {"type 1, starred and plain website",
         {.action = 1, .filter = ".*", .domains = "*example.com,shop.example.org"}},
        {"type 2, starred and plain website",
         {.action = 6,
          .filter = ".*",
          .domains = "*example.com,shop.example.org",
          .domainType = 2}},
        {"type 1, leading comma", {.action = 1, .filter = "x", .domains = ",example.com"}},
        {"type 1, lone star", {.action = 1, .filter = "x", .domains = "*"}},
        {"type 1, IDN website", {.action = 5, .filter = ".*", .domains = "*bücher.example"}},
        {"type 1, entries that are no host names",
         {.action = 5,
          .filter = ".*",
          .domains = "a(b|c)$.example,bü\u00A0x.example,x\\y[1]{2}*+?^"}},
        {"type 3, websites dropped",
         {.action = 4, .filter = "^https?://", .domains = "example.com", .domainType = 3}},
        {"type 4, two patterns",
         {.action = 1,
          .filter = "ads",
          .domains = "^https?://a\\.example/,^https?://b\\.example/",
          .domainType = 4}},
        {"type 4, leading comma",
         {.action = 2,
          .selector = ".x",
          .filter = ".*",
          .domains = ",^https?://a\\.example/",
          .domainType = 4}},
        {"type 5, pattern",
         {.action = 1, .filter = "ads", .domains = "^https?://a\\.example/", .domainType = 5}},
    };
    // Adding, removing or reordering entries changes which fixture object each rule is compared
    // with.
    return rules;
}

const std::vector<GoldenRule>& domainListGoldenRules()
{
    // In this form, website types 3, 4 and 5 all drop their websites, as the entry names state,
    // whereas the top-URL form keeps patterns for types 4 and 5.
    static const std::vector<GoldenRule> rules = {
        {"type 1, starred and plain website",
         {.action = 1, .filter = ".*", .domains = "*example.com,shop.example.org"}},
        {"type 2, starred and plain website",
         {.action = 5,
          .filter = "^https?://bücher\\.example/",
          .resources = "image",
          .domains = "*example.com,shop.example.org",
          .domainType = 2,
          .filterSensitive = 1}},
        {"type 1, IDN website",
         {.action = 2, .selector = "", .filter = ".*", .domains = "*bücher.example"}},
        {"type 1, leading comma", {.action = 1, .filter = "x", .domains = ",example.com"}},
        {"type 3, websites dropped",
         {.action = 4, .filter = "x", .domains = "example.com", .domainType = 3}},
        {"type 4, websites dropped",
         {.action = 1, .filter = "x", .domains = "example.com", .domainType = 4}},
        {"type 5, websites dropped",
         {.action = 1, .filter = "x", .domains = "example.com", .domainType = 5}},
    };
    return rules;
}

const std::vector<RejectedGoldenRule>& browserRejectedGoldenRules()
{
    // Each entry holds the field set, the top-URL object text as JSON, and the exact browser
    // error, trailing newline included.
    static const std::vector<RejectedGoldenRule> rules = {
        // No action type and no URL filter, but every other key.
        {"action 0",
         {.action = 0,
          .selector = ".ad",
          .filter = ".*",
          .resources = "image",
          .loads = "first-party",
          .domains = "example.com",
          .filterSensitive = 1},
         R"({"action": {}, "trigger": {"url-filter-is-case-sensitive": true,
             "resource-type": ["image"], "load-type": ["first-party"],
             "if-top-url": ["^[^:]+://+example\\.com[:/]"]}})",
         "ERROR Invalid url-filter object.\n"},
        // Only the block actions write the filter in its ASCII form.
        {"strip cookies, IDN filter as stored",
         {.action = 4, .filter = "^https?://bücher\\.example/"},
         R"({"action": {"type": "block-cookies"},
             "trigger": {"url-filter": "^https?://bücher\\.example/"}})",
         "ERROR Invalid or unsupported regular expression.\n"},
    };
    return rules;
}

nlohmann::json readFixture(const std::string& name)
{
    // The fixture directory is the QM_MODEL_FIXTURES_DIR macro, and the read is capped at
    // kMaxSmallFileSize.
    const auto path = std::filesystem::path(QM_MODEL_FIXTURES_DIR) / name;
    const auto text = platform::readFileText(path, platform::kMaxSmallFileSize);
    // A missing or unreadable file throws with the full path in its message, so the failing test
    // names the file; malformed JSON makes parse throw in turn.
    if (!text) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return nlohmann::json::parse(*text);
}

} // namespace qmtest
