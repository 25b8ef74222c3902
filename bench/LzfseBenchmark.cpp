// LZFSE throughput and ratio on a generated rules database of about 3 MB,
// and decoding of the reference rules stream when the test data is there.

#include "platform/compression/Lzfse.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr std::int64_t kDatabaseBytes = 3 << 20;

// Rules come in batches, as a list update adds them: one family, add date,
// version and language per batch. Hosts, class names and sites come from
// vocabularies of a few hundred entries.
class RuleGenerator {
public:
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

    void bind(sqlite3_stmt* statement, int row)
    {
        if (row % kBatchSize == 0) {
            startBatch();
        }
        const bool hiding = m_blocker == 2;
        bindText(statement, 1, m_family + "-" + std::to_string(100000 + row));
        sqlite3_bind_int(statement, 2, m_blocker);
        sqlite3_bind_int(statement, 3, hiding ? 2 : m_action);
        bindText(statement, 4, hiding ? selector() : std::string());
        bindText(statement, 5, hiding ? ".*" : filter());
        bindText(statement, 6, hiding ? std::string() : oneOf(kResourceLists));
        bindText(statement, 7, pick(0, 2) == 0 ? "third-party" : std::string());
        bindText(statement, 8, pick(0, 5) == 0 ? domains() : std::string());
        sqlite3_bind_int(statement, 9, pick(0, 5) == 0 ? 2 : 1);
        sqlite3_bind_int(statement, 10, m_addDate);
        sqlite3_bind_int(statement, 11, m_language);
        sqlite3_bind_int(statement, 12, pick(0, 9) == 0 ? 1 : 0);
        sqlite3_bind_int(statement, 13, m_version);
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
        m_action = pick(0, 2) == 0 ? pick(1, 7) : 1;
        m_addDate = 1600000000 + pick(0, 80000000);
        m_language = pick(0, 2) == 0 ? pick(1, 12) : 0;
        m_version = pick(1, 5);
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    template <std::size_t N> const char* oneOf(const char* const (&words)[N])
    {
        return words[pick(0, static_cast<int>(N) - 1)];
    }

    const std::string& oneOf(const std::vector<std::string>& words)
    {
        return words[static_cast<std::size_t>(pick(0, static_cast<int>(words.size()) - 1))];
    }

    static void bindText(sqlite3_stmt* statement, int column, const std::string& text)
    {
        if (text.empty()) {
            sqlite3_bind_null(statement, column);
        } else {
            sqlite3_bind_text(statement, column, text.c_str(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        }
    }

    std::string filter()
    {
        static const char* const paths[] = {"ads", "banner", "track", "pixel"};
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
        for (int count = pick(1, 3); count > 0; --count) {
            list += list.empty() ? "" : ",";
            list += pick(0, 1) ? "*" : "";
            list += oneOf(m_sites);
        }
        return list;
    }

    std::mt19937 m_random{2024};
    std::vector<std::string> m_hosts;
    std::vector<std::string> m_sites;
    std::string m_family;
    int m_blocker = 1;
    int m_action = 1;
    int m_addDate = 0;
    int m_language = 0;
    int m_version = 1;
};

void check(int result, sqlite3* db)
{
    if (result != SQLITE_OK && result != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

std::int64_t databaseBytes(sqlite3* db)
{
    std::int64_t pages = 0;
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &statement, nullptr), db);
    if (sqlite3_step(statement) == SQLITE_ROW) {
        pages = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return pages * 4096;
}

// An in-memory database filled with generated rules, serialised.
std::vector<std::uint8_t> generateRulesDatabase()
{
    sqlite3* db = nullptr;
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
    for (int row = 0; row % 1000 != 0 || databaseBytes(db) < kDatabaseBytes; ++row) {
        generator.bind(insert, row);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr), db);
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
    std::vector<std::uint8_t> database(bytes, bytes + size);
    sqlite3_free(bytes);
    sqlite3_close(db);
    return database;
}

const std::vector<std::uint8_t>& rulesDatabase()
{
    static const auto database = generateRulesDatabase();
    return database;
}

void BM_EncodeRulesDatabase(benchmark::State& state)
{
    const auto& database = rulesDatabase();
    std::size_t encodedSize = 0;
    for (auto _ : state) {
        const auto stream = platform::lzfseEncode(database);
        encodedSize = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(database.size()));
    state.counters["input_bytes"] = static_cast<double>(database.size());
    state.counters["encoded_bytes"] = static_cast<double>(encodedSize);
    state.counters["ratio"] =
        static_cast<double>(database.size()) / static_cast<double>(encodedSize);
}
BENCHMARK(BM_EncodeRulesDatabase)->Unit(benchmark::kMillisecond);

void decodeBenchmark(benchmark::State& state, const std::vector<std::uint8_t>& stream)
{
    std::size_t decodedSize = 0;
    for (auto _ : state) {
        const auto decoded = platform::lzfseDecode(stream);
        if (!decoded) {
            state.SkipWithError("stream does not decode");
            return;
        }
        decodedSize = decoded->size();
        benchmark::DoNotOptimize(decoded->data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(decodedSize));
}

void BM_DecodeRulesDatabase(benchmark::State& state)
{
    const auto stream = platform::lzfseEncode(rulesDatabase());
    decodeBenchmark(state, stream);
}
BENCHMARK(BM_DecodeRulesDatabase)->Unit(benchmark::kMillisecond);

void BM_DecodeReferenceRulesStream(benchmark::State& state)
{
    const auto path = std::filesystem::path(QM_TESTDATA_DIR) / "lzfse" / "rules.sqlite.lzfse";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        state.SkipWithError("no reference stream in the test data folder");
        return;
    }
    const std::vector<std::uint8_t> stream{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
    decodeBenchmark(state, stream);
}
BENCHMARK(BM_DecodeReferenceRulesStream)->Unit(benchmark::kMillisecond);

} // namespace
