// LZFSE throughput and ratio on a generated rules database of about 3 MB,
// and decoding of the reference rules stream when the test data is there.

#include "LzfseInputs.h"
#include "platform/compression/Lzfse.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// 3 << 20 is 3,145,728 bytes. The generator stops at the first 1000-row boundary at or past this
// size, so the database is at least this large.
constexpr std::size_t kDatabaseBytes = 3 << 20;

const std::vector<std::uint8_t>& rulesDatabase()
{
    // The function-local static builds the database once, on first use, and shares it between both
    // rules-database benchmarks, so generation stays outside every timed loop.
    static const auto database = qmbench::lzfse::rulesDatabase(kDatabaseBytes);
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
    // Throughput is counted in uncompressed input bytes per iteration, the same unit the decode
    // benchmarks report.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(database.size()));
    state.counters["input_bytes"] = static_cast<double>(database.size());
    state.counters["encoded_bytes"] = static_cast<double>(encodedSize);
    // The ratio is input size over encoded size: 3 MiB encoded to 1 MiB gives 3.
    state.counters["ratio"] =
        static_cast<double>(database.size()) / static_cast<double>(encodedSize);
}
BENCHMARK(BM_EncodeRulesDatabase)->Unit(benchmark::kMillisecond);

void decodeBenchmark(benchmark::State& state, const std::vector<std::uint8_t>& stream)
{
    std::size_t decodedSize = 0;
    for (auto _ : state) {
        const auto decoded = platform::lzfseDecode(stream);
        // A stream that fails to decode ends the benchmark with an error rather than timing failed
        // calls.
        if (!decoded) {
            state.SkipWithError("stream does not decode");
            return;
        }
        decodedSize = decoded->size();
        benchmark::DoNotOptimize(decoded->data());
    }
    // Throughput here counts decoded, that is uncompressed, bytes, so it compares directly with
    // the encode figure.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(decodedSize));
}

void BM_DecodeRulesDatabase(benchmark::State& state)
{
    // Encoding happens once, before the timed loop, so only decoding is measured.
    const auto stream = platform::lzfseEncode(rulesDatabase());
    decodeBenchmark(state, stream);
}
BENCHMARK(BM_DecodeRulesDatabase)->Unit(benchmark::kMillisecond);

void BM_DecodeReferenceRulesStream(benchmark::State& state)
{
    // QM_TESTDATA_DIR comes from the build. A missing file skips this benchmark instead of failing
    // the run.
    const auto path = std::filesystem::path(QM_TESTDATA_DIR) / "lzfse" / "rules.sqlite.lzfse";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        state.SkipWithError("no reference stream in the test data folder");
        return;
    }
    // istreambuf_iterator copies the file's raw bytes, with none skipped or translated, into the
    // stream.
    const std::vector<std::uint8_t> stream{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
    decodeBenchmark(state, stream);
}
BENCHMARK(BM_DecodeReferenceRulesStream)->Unit(benchmark::kMillisecond);

} // namespace
