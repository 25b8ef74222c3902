/*
 * Builds repeatable inputs for the LZFSE benchmarks: an in-memory SQLite rules database, a JSON
 * rule list, English-like text and random bytes, each sized from a byte count. RuleGenerator feeds
 * both rule inputs. For the database its rules are bound to one prepared insert statement; for the
 * list they are rendered as content-blocker JSON. WordSource supplies the text's words from a
 * weighted vocabulary. Every input seeds its own Mersenne Twister with a fixed value, so the same
 * size gives the same bytes on each run built against the same standard library.
 */
#include "LzfseInputs.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace qmbench::lzfse {
namespace {

// One generated rule; an empty text is a missing value.
struct GeneratedRule {
    // The ID is the batch family, a dash and 100000 plus the row number, e.g. "ad-100000" for the
    // first row.
    std::string ruleID;
    // A blocker value of 2 makes next() build a hiding rule with a selector in place of a URL
    // filter.
    int blocker = 1;
    int action = 1;
    std::string selector;
    std::string filter;
    std::string resources;
    std::string loads;
    std::string domains;
    // A domainType of 2 renders the domains as "unless-domain" in json(); any other value renders
    // them as "if-domain".
    int domainType = 1;
    int addDate = 0;
    int language = 0;
    int filterSensitive = 0;
    int version = 1;
};

// Rules come in batches, as a list update adds them: one family, add date,
// version and language per batch. Hosts, class names and sites come from
// vocabularies of a few hundred entries.
class RuleGenerator {
public:
    // Fills the vocabularies from the shared engine: 600 hosts and 300 sites, drawn at random so
    // duplicates can occur. Hosts carry regex-escaped dots (the C++ "\\." is a backslash and a
    // dot) so they drop straight into the url-filter pattern.
    RuleGenerator()
    {
        static const char* const prefixes[] = {"ads",   "track", "metrics", "banner",
                                               "pixel", "stats", "cdn",     "promo"};
        static const char* const tlds[] = {"com", "net", "org", "io"};
        for (int i = 0; i < 600; ++i) {
            m_hosts.push_back(std::string(oneOf(prefixes)) + "\\.example" +
                              std::to_string(pick(1, 999)) + "\\." + oneOf(tlds));
        }
        for (int i = 0; i < 300; ++i) {
            m_sites.push_back("site" + std::to_string(pick(1, 5000)) + ".example.com");
        }
    }

    GeneratedRule next()
    {
        // A batch starts at row 0 and every 500 rows after it, so the first call always sets the
        // batch state before any rule uses it.
        if (m_row % kBatchSize == 0) {
            startBatch();
        }
        // A hiding rule always gets action 2, a selector, the catch-all filter ".*" and no
        // resource list. Other blockers take the batch action and a generated URL filter.
        const bool hiding = m_blocker == 2;
        GeneratedRule rule;
        rule.ruleID = m_family + "-" + std::to_string(100000 + m_row++);
        rule.blocker = m_blocker;
        rule.action = hiding ? 2 : m_action;
        rule.selector = hiding ? selector() : std::string();
        rule.filter = hiding ? ".*" : filter();
        rule.resources = hiding ? std::string() : oneOf(kResourceLists);
        // The odds are one in three for third-party loads, one in six for a domain list and for
        // domainType 2, and one in ten for filterSensitive.
        rule.loads = pick(0, 2) == 0 ? "third-party" : std::string();
        rule.domains = pick(0, 5) == 0 ? domains() : std::string();
        rule.domainType = pick(0, 5) == 0 ? 2 : 1;
        rule.addDate = m_addDate;
        rule.language = m_language;
        rule.filterSensitive = pick(0, 9) == 0 ? 1 : 0;
        rule.version = m_version;
        return rule;
    }

private:
    static constexpr int kBatchSize = 500;
    static constexpr const char* kResourceLists[] = {
        "script,image", "script",   "image", "media", "script,image,style-sheet",
        "raw",          "document", "popup"};

    void startBatch()
    {
        static const char* const families[] = {"ad", "tr", "sm", "bn", "wr"};
        m_family = oneOf(families);
        m_blocker = pick(1, 4);
        // Two batches in three use action 1. The rest draw 1 to 7, so action 1 occurs with
        // probability 2/3 + 1/21 = 5/7.
        m_action = pick(0, 2) == 0 ? pick(1, 7) : 1;
        // The largest value, 1,680,000,000, still fits in an int.
        m_addDate = 1600000000 + pick(0, 80000000);
        m_language = pick(0, 2) == 0 ? pick(1, 12) : 0;
        m_version = pick(1, 5);
    }

    // A fresh distribution is made on each call, but all draws consume the one member engine, so
    // changing the number or order of calls shifts every later value.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // The array length N is deduced from the array itself.
    template <std::size_t N> const char* oneOf(const char* const (&words)[N])
    {
        return words[pick(0, static_cast<int>(N) - 1)];
    }

    // Returns a reference into the vector, valid while the vector is not changed.
    const std::string& oneOf(const std::vector<std::string>& words)
    {
        return words[static_cast<std::size_t>(pick(0, static_cast<int>(words.size()) - 1))];
    }

    std::string filter()
    {
        static const char* const paths[] = {"ads", "banner", "track", "pixel"};
        // The pattern takes http or https and optional subdomains before the host, then one of
        // three endings. For example, case 0 gives "^https?://([^/]+\.)?ads\.example42\.com[:/]".
        std::string filter = "^https?://([^/]+\\.)?";
        filter += oneOf(m_hosts);
        switch (pick(0, 2)) {
        case 0:
            filter += "[:/]";
            break;
        case 1:
            filter += "/[^?]*";
            filter += oneOf(paths);
            filter += "\\.js";
            break;
        default:
            filter += "/";
            filter += oneOf(paths);
            filter += "/";
            break;
        }
        return filter;
    }

    std::string selector()
    {
        static const char* const names[] = {"ad-banner", "sponsored",     "promo-box",
                                            "advert",    "cookie-notice", "newsletter-popup"};
        // A nonzero pick gives a class selector and zero an id selector. One rule in four adds a
        // prefix-attribute selector, e.g. ".advert-17, div[class^=\"promo-box\"]".
        std::string selector = pick(0, 1) ? "." : "#";
        selector += oneOf(names);
        selector += "-";
        selector += std::to_string(pick(1, 400));
        if (pick(0, 3) == 0) {
            selector += ", div[class^=\"";
            selector += oneOf(names);
            selector += "\"]";
        }
        return selector;
    }

    std::string domains()
    {
        std::string list;
        // Joins one to three sites with commas, each prefixed with "*" half of the time, e.g.
        // "*site12.example.com,site40.example.com".
        for (int count = pick(1, 3); count > 0; --count) {
            list += list.empty() ? "" : ",";
            list += pick(0, 1) ? "*" : "";
            list += oneOf(m_sites);
        }
        return list;
    }

    // The fixed seed means each generator yields the same sequence, so rulesDatabase and ruleList
    // both start from the same rules.
    std::mt19937 m_random{2024};
    std::vector<std::string> m_hosts;
    std::vector<std::string> m_sites;
    int m_row = 0;
    std::string m_family;
    int m_blocker = 1;
    int m_action = 1;
    int m_addDate = 0;
    int m_language = 0;
    int m_version = 1;
};

void check(int result, sqlite3* db)
{
    // SQLITE_DONE is what a finished insert step returns, so one check serves exec, prepare and
    // step. The message is the connection's latest error text.
    if (result != SQLITE_OK && result != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

void bindText(sqlite3_stmt* statement, int column, const std::string& text)
{
    // Empty text becomes SQL NULL, following the GeneratedRule convention. SQLITE_TRANSIENT makes
    // SQLite take its own copy, since the rule is a temporary.
    if (text.empty()) {
        sqlite3_bind_null(statement, column);
    } else {
        sqlite3_bind_text(statement, column, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
}

void bind(sqlite3_stmt* statement, const GeneratedRule& rule)
{
    // Parameter numbers follow the column order of the Rules table created in rulesDatabase;
    // reordering one means reordering the other.
    bindText(statement, 1, rule.ruleID);
    sqlite3_bind_int(statement, 2, rule.blocker);
    sqlite3_bind_int(statement, 3, rule.action);
    bindText(statement, 4, rule.selector);
    bindText(statement, 5, rule.filter);
    bindText(statement, 6, rule.resources);
    bindText(statement, 7, rule.loads);
    bindText(statement, 8, rule.domains);
    sqlite3_bind_int(statement, 9, rule.domainType);
    sqlite3_bind_int(statement, 10, rule.addDate);
    sqlite3_bind_int(statement, 11, rule.language);
    sqlite3_bind_int(statement, 12, rule.filterSensitive);
    sqlite3_bind_int(statement, 13, rule.version);
}

std::size_t databaseBytes(sqlite3* db)
{
    sqlite3_int64 pages = 0;
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &statement, nullptr), db);
    if (sqlite3_step(statement) == SQLITE_ROW) {
        pages = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return static_cast<std::size_t>(pages) * 4096;
}

// A JSON array of comma-separated words, or nothing for an empty list.
std::string jsonList(const std::string& words)
{
    // Each comma becomes a closing quote, a comma, a space and an opening quote, so "script,image"
    // gives ["script", "image"]. json() calls this only with non-empty text.
    std::string list = "[\"";
    for (const char c : words) {
        list += c == ',' ? std::string("\", \"") : std::string(1, c);
    }
    return list + "\"]";
}

std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        // Only quotes and backslashes are escaped, which covers the backslashes in the filters and
        // the quotes in the attribute selectors.
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string json(const GeneratedRule& rule)
{
    // The trigger always has url-filter and adds the resource, load and domain lists only when
    // they are set. A selector makes the action css-display-none; without one the action is block.
    std::string trigger = "\"url-filter\": " + jsonString(rule.filter);
    if (!rule.resources.empty()) {
        trigger += ", \"resource-type\": " + jsonList(rule.resources);
    }
    if (!rule.loads.empty()) {
        trigger += ", \"load-type\": " + jsonList(rule.loads);
    }
    if (!rule.domains.empty()) {
        trigger += rule.domainType == 2 ? ", \"unless-domain\": " : ", \"if-domain\": ";
        trigger += jsonList(rule.domains);
    }
    std::string action = rule.selector.empty() ? std::string("\"type\": \"block\"")
                                               : "\"type\": \"css-display-none\", \"selector\": " +
                                                     jsonString(rule.selector);
    return "{\"trigger\": {" + trigger + "}, \"action\": {" + action + "}}";
}

// Common words first, then made-up rarer ones; drawn with falling weights,
// as word frequencies fall in English.
class WordSource {
public:
    // Holds a reference to the caller's engine, which must outlive this object. Its draws
    // interleave with the caller's, so both shape one sequence.
    explicit WordSource(std::mt19937& random)
        : m_random(random)
    {
        static const char* const common[] = {
            "the",       "of",      "and",    "to",     "a",         "in",      "is",
            "it",        "that",    "for",    "was",    "on",        "are",     "as",
            "with",      "his",     "they",   "at",     "be",        "this",    "from",
            "have",      "or",      "by",     "one",    "had",       "not",     "but",
            "what",      "all",     "were",   "when",   "we",        "there",   "can",
            "an",        "your",    "which",  "their",  "said",      "if",      "do",
            "will",      "each",    "about",  "how",    "up",        "out",     "them",
            "then",      "she",     "many",   "some",   "so",        "these",   "would",
            "other",     "into",    "has",    "more",   "her",       "two",     "like",
            "him",       "see",     "time",   "could",  "no",        "make",    "than",
            "first",     "been",    "its",    "who",    "now",       "people",  "my",
            "made",      "over",    "did",    "down",   "only",      "way",     "find",
            "use",       "may",     "water",  "long",   "little",    "very",    "after",
            "words",     "called",  "just",   "where",  "most",      "know",    "get",
            "through",   "back",    "much",   "before", "go",        "good",    "new",
            "write",     "our",     "used",   "me",     "man",       "too",     "any",
            "day",       "same",    "right",  "look",   "think",     "also",    "around",
            "another",   "came",    "come",   "work",   "three",     "word",    "must",
            "because",   "does",    "part",   "even",   "place",     "well",    "such",
            "here",      "take",    "why",    "things", "help",      "put",     "years",
            "different", "away",    "again",  "off",    "went",      "old",     "number",
            "great",     "tell",    "men",    "say",    "small",     "every",   "found",
            "still",     "between", "name",   "should", "home",      "big",     "give",
            "air",       "line",    "set",    "own",    "under",     "read",    "last",
            "never",     "us",      "left",   "end",    "along",     "while",   "might",
            "next",      "sound",   "below",  "saw",    "something", "thought", "both",
            "few",       "those",   "always", "looked", "show",      "large",   "often",
            "together",  "asked",   "house",  "world",  "going",     "want",    "school",
            "important", "until",   "form",   "food"};
        static const char* const syllables[] = {
            "ar",   "be",  "con", "de",  "en",  "for", "gra", "hel",  "in", "ject", "ka", "lo",
            "ment", "ni",  "or",  "pre", "qui", "ro",  "sta", "tion", "un", "ver",  "wa", "ly",
            "ous",  "ble", "ter", "ing", "ed",  "al",  "ate", "ry",   "ty", "si",   "mo", "ca"};
        for (const char* word : common) {
            m_words.emplace_back(word);
        }
        std::uniform_int_distribution<int> syllableCount(2, 4);
        std::uniform_int_distribution<std::size_t> syllable(0, std::size(syllables) - 1);
        // Pads to 6000 words with made-up words of two to four syllables; these can repeat each
        // other.
        while (m_words.size() < 6000) {
            std::string word;
            for (int count = syllableCount(m_random); count > 0; --count) {
                word += syllables[syllable(m_random)];
            }
            m_words.push_back(std::move(word));
        }
        std::vector<double> weights;
        for (std::size_t rank = 0; rank < m_words.size(); ++rank) {
            // The weight is 1/(rank+1): "the" gets 1, "of" 1/2, and the 6000th word 1/6000. The
            // distribution normalises by their sum, about 9.28, so "the" is drawn about 11% of the
            // time.
            weights.push_back(1.0 / static_cast<double>(rank + 1));
        }
        m_pick = std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
    }

    // The reference stays valid because m_words no longer grows after construction.
    const std::string& next() { return m_words[m_pick(m_random)]; }

private:
    std::mt19937& m_random;
    std::vector<std::string> m_words;
    std::discrete_distribution<std::size_t> m_pick;
};

std::vector<std::uint8_t> bytesOf(std::string text, std::size_t size)
{
    // resize cuts the text, or pads it with NUL characters, to exactly size bytes.
    text.resize(size);
    return {text.begin(), text.end()};
}

} // namespace

std::vector<std::uint8_t> rulesDatabase(std::size_t bytes)
{
    sqlite3* db = nullptr;
    // The page size is set before the table exists, as SQLite applies it only to an empty
    // database. The open transaction keeps each insert from committing on its own.
    check(sqlite3_open(":memory:", &db), db);
    check(sqlite3_exec(
              db,
              "PRAGMA page_size = 4096;"
              "CREATE TABLE Rules(ruleID TEXT, blocker INTEGER, action INTEGER, selector TEXT, "
              "filter TEXT,"
              " resources TEXT, loads TEXT, domains TEXT, domainType INTEGER, addDate INTEGER,"
              " language INTEGER, filterSensitive INTEGER, version INTEGER);"
              "BEGIN TRANSACTION;",
              nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO Rules VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                             &insert, nullptr),
          db);
    RuleGenerator generator;
    // The size is checked only when row is a multiple of 1000, row 0 included, so rows go in by
    // thousands. A request of 0 bytes stops before any insert. For 3 MiB the loop ends at the
    // first thousand rows reaching 768 pages.
    for (int row = 0; row % 1000 != 0 || databaseBytes(db) < bytes; ++row) {
        bind(insert, generator.next());
        check(sqlite3_step(insert), db);
        // Reset lets the same statement run again. Every parameter is rebound on each row, so no
        // value carries over.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr), db);
    sqlite3_int64 size = 0;
    // With flags 0, SQLite returns a copy allocated by SQLite, which is copied into the vector and
    // then freed with sqlite3_free.
    unsigned char* serialised = sqlite3_serialize(db, "main", &size, 0);
    std::vector<std::uint8_t> database(serialised, serialised + size);
    sqlite3_free(serialised);
    sqlite3_close(db);
    return database;
}

std::vector<std::uint8_t> ruleList(std::size_t bytes)
{
    // Rules are appended until the list reaches bytes. The closing "\n]\n" is added last, then
    // bytesOf cuts to exactly bytes, which can drop the closing bracket and part of the last rule.
    RuleGenerator generator;
    std::string list = "[";
    while (list.size() < bytes) {
        // A size of 1 means only "[" has been written, so the first rule gets no leading comma.
        list += list.size() == 1 ? "\n" : ",\n";
        list += json(generator.next());
    }
    list += "\n]\n";
    return bytesOf(std::move(list), bytes);
}

std::vector<std::uint8_t> englishText(std::size_t bytes)
{
    // Its own fixed seed, separate from RuleGenerator's, so the text does not depend on the other
    // inputs.
    std::mt19937 random(1859);
    WordSource words(random);
    std::uniform_int_distribution<int> sentenceWords(4, 22);
    std::uniform_int_distribution<int> paragraphSentences(2, 7);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string text;
    while (text.size() < bytes) {
        for (int sentence = paragraphSentences(random); sentence > 0; --sentence) {
            const int count = sentenceWords(random);
            for (int word = 0; word < count; ++word) {
                std::string next = words.next();
                if (word == 0) {
                    // The cast to unsigned char keeps std::toupper defined for any char value.
                    next[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(next[0])));
                }
                text += next;
                // The last word of a sentence ends with ". " 85% of the time and "? " otherwise.
                // Earlier words get ", " 8% of the time and a space otherwise.
                text += word + 1 == count     ? (percent(random) < 85 ? ". " : "? ")
                        : percent(random) < 8 ? ", "
                                              : " ";
            }
        }
        // Replaces the paragraph's trailing space with a newline and adds another, leaving a blank
        // line between paragraphs. The text is never empty here, since each paragraph has at least
        // two sentences of four words.
        text.back() = '\n';
        text += '\n';
    }
    return bytesOf(std::move(text), bytes);
}

std::vector<std::uint8_t> randomBytes(std::size_t bytes)
{
    // Each byte keeps the low 8 bits of one 64-bit draw.
    std::mt19937_64 random(4093);
    std::vector<std::uint8_t> data(bytes);
    std::generate(data.begin(), data.end(),
                  [&random] { return static_cast<std::uint8_t>(random()); });
    return data;
}

} // namespace qmbench::lzfse
