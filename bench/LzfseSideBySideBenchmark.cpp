// qm-lzfse beside the reference LZFSE encoder and decoder, both run as whole
// programs on the same files: in each round the two run one after the other,
// the first of the pair alternating, and the counters are medians of the
// rounds. `time_ratio` and `peak_ratio` are ours over the reference's, the
// median of the per-round ratios with their lowest and highest beside them.

#include "LzfseInputs.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;

// The reference tool is looked for beside the test data folder; haveReference skips every
// benchmark when this path is not executable.
const fs::path kReference = fs::path(QM_TESTDATA_DIR) / ".." / "tools" / "lzfse-reference";

// Time and peak memory of one finished program.
struct Run {
    // Wall-clock time from just before the fork until the program has been reaped.
    double seconds = 0;
    // Taken from VmHWM at the exit stop; it stays 0 if that stop was never seen.
    double peakMiB = 0;
};

// The peak of the program's own memory, read when it is about to exit: the
// rusage of a child also counts the memory of the process it was forked from.
double peakMiBOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 is a prefix test, so only the line starting with "VmHWM:" matches.
        if (line.rfind("VmHWM:", 0) == 0) {
            // stod skips the leading spaces and stops at " kB", so "VmHWM:   12288 kB" gives 12288
            // / 1024 = 12 MiB.
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    // Also reached when the status file could not be opened, since getline then fails at once.
    throw std::runtime_error("no VmHWM in the status of process " + std::to_string(pid));
}

// Runs the program to its end, stopped once at its exit to read its peak.
Run runProgram(const fs::path& program, const std::vector<std::string>& arguments)
{
    // argv points into the strings of words, which is not resized afterwards, so the pointers stay
    // valid through execv.
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // The clock starts before the fork, so the time includes the fork, the exec and the program's
    // start.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid == 0) {
        // Only stdout is silenced; the program's stderr still reaches the terminal.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        // Tracing makes the child stop with SIGTRAP at execv, before the program runs, so the
        // parent can set its options first.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(argv[0], argv.data());
        // If execv fails there is no exec stop; the child exits with 127 and the parent throws
        // below.
        _exit(127);
    }
    Run run;
    bool started = false;
    int status = 0;
    // The loop goes on while the child is stopped and ends once it has exited or been killed.
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        int signal = 0;
        if (!started) {
            started = true; // the stop after exec
            // With TRACEEXIT the kernel stops the program once more just before it exits, while
            // its /proc status can still be read.
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            run.peakMiB = peakMiBOf(pid);
        } else {
            // Any other stop is a signal meant for the program; passing it on with PTRACE_CONT
            // delivers it as if the program were not traced.
            signal = WSTOPSIG(status);
        }
        ptrace(PTRACE_CONT, pid, nullptr, signal);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    run.seconds = elapsed.count();
    // A program killed by a signal, or one exiting with a nonzero status, counts as failed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(words[0] + " failed");
    }
    return run;
}

// Returns the whole file; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> readBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A folder of the inputs, written once and removed at exit.
class Inputs {
public:
    Inputs()
    {
        std::string pattern = (fs::temp_directory_path() / "qm-lzfse-bench-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, which is why it is given the string's own buffer.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        m_folder = pattern;
    }
    // Runs at process exit, as the only instance is a function-local static.
    ~Inputs() { fs::remove_all(m_folder); }

    const fs::path& folder() const { return m_folder; }

    // The input's file, generated on first use.
    fs::path file(const std::string& name,
                  const std::function<std::vector<std::uint8_t>()>& generate) const
    {
        const fs::path path = m_folder / name;
        // The existence check makes each generator run once per process; every benchmark naming
        // the same input reuses the file.
        if (!fs::exists(path)) {
            const auto bytes = generate();
            // The temporary stream is flushed and closed at the end of this statement, so the file
            // is complete before its path is returned.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        return path;
    }

private:
    fs::path m_folder;
};

const Inputs& inputs()
{
    static const Inputs folder;
    return folder;
}

// name is both the input's file name and the benchmark name's suffix; rounds is how many pairs
// runPairs runs.
struct Input {
    const char* name;
    std::function<std::vector<std::uint8_t>()> generate;
    int rounds;
};

const Input& input(int index)
{
    using namespace qmbench::lzfse;
    // Every round count is odd, so median returns the true middle value.
    static const Input table[] = {
        {"rules.sqlite", [] { return rulesDatabase(3 << 20); }, 15},
        {"rules-list.json", [] { return ruleList(50'000'000); }, 5},
        {"english.txt", [] { return englishText(50'000'000); }, 5},
        {"random.bin", [] { return randomBytes(20'000'000); }, 5},
        {"small.txt", [] { return englishText(3000); }, 41},
    };
    // No bounds check; registerPairs only asks for indexes 0 to 4.
    return table[index];
}

// Sorts its own copy; for 5 values it returns the third smallest, and for an even count the upper
// of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Rounds of the pair, ours first in every other round.
void runPairs(benchmark::State& state, int rounds, const std::function<Run()>& ours,
              const std::function<Run()>& reference)
{
    std::vector<double> ourTimes, referenceTimes, timeRatios, ourPeaks, referencePeaks, peakRatios;
    for (int round = 0; round < rounds; ++round) {
        Run our, theirs;
        // Even rounds run ours first and odd rounds the reference first, so neither program always
        // gets the other's warmed caches.
        if (round % 2 == 0) {
            our = ours();
            theirs = reference();
        } else {
            theirs = reference();
            our = ours();
        }
        ourTimes.push_back(our.seconds);
        referenceTimes.push_back(theirs.seconds);
        // The ratio is taken per round, so both programs in it ran under the same conditions; 0.8
        // s over 1.0 s gives 0.8.
        timeRatios.push_back(our.seconds / theirs.seconds);
        ourPeaks.push_back(our.peakMiB);
        referencePeaks.push_back(theirs.peakMiB);
        peakRatios.push_back(our.peakMiB / theirs.peakMiB);
    }
    // Benchmarks are registered with UseManualTime, so this median of our times is the time the
    // library reports.
    state.SetIterationTime(median(ourTimes));
    state.counters["ours_ms"] = median(ourTimes) * 1000;
    state.counters["reference_ms"] = median(referenceTimes) * 1000;
    state.counters["time_ratio"] = median(timeRatios);
    state.counters["time_ratio_low"] = *std::min_element(timeRatios.begin(), timeRatios.end());
    state.counters["time_ratio_high"] = *std::max_element(timeRatios.begin(), timeRatios.end());
    state.counters["ours_peak_MiB"] = median(ourPeaks);
    state.counters["reference_peak_MiB"] = median(referencePeaks);
    state.counters["peak_ratio"] = median(peakRatios);
}

Run encodeWith(const fs::path& program, const fs::path& in, const fs::path& out)
{
    return runProgram(program, {"-encode", "-i", in.string(), "-o", out.string()});
}

Run decodeWith(const fs::path& program, const fs::path& in, const fs::path& out)
{
    return runProgram(program, {"-decode", "-i", in.string(), "-o", out.string()});
}

bool haveReference(benchmark::State& state)
{
    if (access(kReference.c_str(), X_OK) != 0) {
        state.SkipWithError(("no reference encoder at " + kReference.string()).c_str());
        return false;
    }
    return true;
}

// Encoding; our stream must decode with the reference decoder.
void BM_EncodeSideBySide(benchmark::State& state, int index)
{
    if (!haveReference(state)) {
        return;
    }
    const Input& which = input(index);
    const fs::path in = inputs().file(which.name, which.generate);
    const fs::path ours = inputs().folder() / (std::string(which.name) + ".ours.lzfse");
    const fs::path theirs = inputs().folder() / (std::string(which.name) + ".reference.lzfse");
    // With Iterations(1) this body runs once, and all the rounds happen inside runPairs.
    for (auto _ : state) {
        runPairs(
            state, which.rounds, [&] { return encodeWith(QM_LZFSE_TOOL, in, ours); },
            [&] { return encodeWith(kReference, in, theirs); });
    }
    // After timing, our last stream is decoded by the reference; a mismatch marks the benchmark
    // failed, but the counters below are still set.
    const fs::path decoded = inputs().folder() / "decoded";
    decodeWith(kReference, ours, decoded);
    if (readBytes(decoded) != readBytes(in)) {
        state.SkipWithError("the reference decoder does not give back the input");
    }
    state.counters["input_bytes"] = static_cast<double>(fs::file_size(in));
    // The sizes come from the last round's files, since every round overwrites them.
    state.counters["ours_bytes"] = static_cast<double>(fs::file_size(ours));
    state.counters["reference_bytes"] = static_cast<double>(fs::file_size(theirs));
    // Below 1 means our stream is smaller than the reference's.
    state.counters["size_ratio"] =
        static_cast<double>(fs::file_size(ours)) / static_cast<double>(fs::file_size(theirs));
}

// Decoding of the reference's stream by both.
void BM_DecodeSideBySide(benchmark::State& state, int index)
{
    if (!haveReference(state)) {
        return;
    }
    const Input& which = input(index);
    const fs::path in = inputs().file(which.name, which.generate);
    const fs::path stream = inputs().folder() / (std::string(which.name) + ".reference.lzfse");
    // The reference's stream is made once before timing, and both programs decode the same file.
    encodeWith(kReference, in, stream);
    const fs::path ours = inputs().folder() / (std::string(which.name) + ".ours");
    const fs::path theirs = inputs().folder() / (std::string(which.name) + ".reference");
    for (auto _ : state) {
        runPairs(
            state, which.rounds, [&] { return decodeWith(QM_LZFSE_TOOL, stream, ours); },
            [&] { return decodeWith(kReference, stream, theirs); });
    }
    // Only our output is compared with the input.
    if (readBytes(ours) != readBytes(in)) {
        state.SkipWithError("qm-lzfse does not give back the input");
    }
}

void registerPairs()
{
    // 5 is the number of entries in the input table.
    for (int index = 0; index < 5; ++index) {
        const std::string name = input(index).name;
        benchmark::RegisterBenchmark(("BM_EncodeSideBySide/" + name).c_str(), BM_EncodeSideBySide,
                                     index)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DecodeSideBySide/" + name).c_str(), BM_DecodeSideBySide,
                                     index)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

// The comma expression runs the registration during static initialisation, before the benchmark
// library lists its benchmarks.
const bool kRegistered = (registerPairs(), true);

} // namespace
