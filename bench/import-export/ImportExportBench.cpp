// Export and import of a profile with 50,000 custom rules, as a profile file
// (1) and as a content-blocker rule list (3):
// - the export as the file handler runs it: the stored rules read, the file
//   made and written through a temporary file;
// - the import's round through the service: classified, parsed, the reply
//   read back as rules by the application;
// - the service's own work (the file read, parsed, its reply made), here in
//   this process so that its heap can be counted.
// Each reports the file's size and the peak heap above the start in multiples
// of it.

#include "BenchmarkHome.h"
#include "BenchmarkRules.h"
#include "HeapPeak.h"
#include "StoreSetUp.h"
#include "model/ExportFile.h"
#include "platform/Semaphore.h"
#include "platform/xpc/Connection.h"
#include "platform/xpc/Message.h"
#include "services/archive-reader/ArchiveReaderProtocol.h"
#include "services/archive-reader/ImportFileReading.h"
#include "storage/FileHandler.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"
#include "storage/SWSearchDatabase.h"
#include "storage/SyncSwitch.h"

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

namespace protocol = qm::archive_reader;
using platform::xpc::Value;

constexpr std::int64_t kRuleCount = 50'000;
constexpr const char* kProfileID = "a1b2c3d4e5";
constexpr double kPatienceSeconds = 120;

// Sync stays off, as in a fresh home.
struct SyncOff final : qm::SyncSwitch {
    bool checkCloudStatus() const override { return false; }
};

// A home whose profile store holds the profile and its rules.
class StoredProfile {
public:
    StoredProfile()
    {
        auto profile = std::make_shared<qm::BlockerProfile>();
        profile->setBlockerProfileID(std::string(kProfileID));
        profile->setName("Work");
        qmbench::stored(m_wrapper.addBlockerProfilesDetails({profile}));
        qmbench::stored(
            m_wrapper.addCustomRulesDetails(qmbench::makeCustomRules(kRuleCount, kProfileID)));
    }

    qm::SWDataDatabase& data() { return m_data; }
    const std::filesystem::path& folder() const { return m_home.path(); }

private:
    qmbench::BenchmarkHome m_home;
    SyncOff m_syncOff;
    qm::SWDataDatabase m_data;
    qm::SWCloudDatabase m_cloud;
    qm::SWSearchDatabase m_search;
    qm::SWDataWrapper m_wrapper{m_syncOff, m_data, m_cloud, m_search};
};

StoredProfile& storedProfile()
{
    static StoredProfile stored;
    return stored;
}

// The export file of the stored profile, written by the export itself.
std::filesystem::path exportFile(qm::FileOption option)
{
    auto& stored = storedProfile();
    const auto file = stored.folder() / ("export-" + std::to_string(static_cast<int>(option)));
    const auto profile = stored.data().getBlockerProfile(kProfileID).value();
    const auto data = qm::ExportFile::fileData(option, *profile,
                                               stored.data().getCustomRules(kProfileID).value());
    if (!qm::FileHandler::writeToURL(file, *data, false)) {
        std::abort();
    }
    return file;
}

void BM_ExportProfile(benchmark::State& state)
{
    const auto option = static_cast<qm::FileOption>(state.range(0));
    auto& stored = storedProfile();
    const auto profile = stored.data().getBlockerProfile(kProfileID).value();
    const auto file = stored.folder() / "export";
    qmbench::HeapPeak heap;
    std::size_t peak = 0;
    std::size_t residentPeak = 0;
    for (auto _ : state) {
        heap.reset();
        const auto rules = stored.data().getCustomRules(kProfileID).value();
        const auto data = qm::ExportFile::fileData(option, *profile, rules);
        if (!qm::FileHandler::writeToURL(file, *data, false)) {
            state.SkipWithError("not written");
        }
        peak = std::max(peak, heap.bytesAboveStart());
        residentPeak = std::max(residentPeak, heap.residentPeakBytes());
    }
    const auto size = static_cast<double>(std::filesystem::file_size(file));
    state.counters["file_MB"] = size / 1e6;
    state.counters["heap_x_file"] = static_cast<double>(peak) / size;
    state.counters["peak_resident_MiB"] = static_cast<double>(residentPeak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportProfile)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One import's requests on a connection of its own; the rules read back.
std::size_t importRound(const std::filesystem::path& file)
{
    platform::xpc::Connection connection{std::string(protocol::kServiceName)};
    connection.setRemoteInterface(protocol::archiveReaderInterface());
    for (const std::size_t argument : {0, 1}) {
        (void)connection.setReplyClasses(protocol::kProcessData, argument,
                                         protocol::processDataReplyClasses());
    }
    auto descriptor = qm::FileHandler::fileDescriptorForReadingURL(file);
    const Value handle(platform::xpc::FileHandle(std::move(*descriptor)));
    platform::Semaphore done(0);
    std::size_t rules = 0;
    const auto failed = [&](platform::xpc::ConnectionError) { done.signal(); };
    connection.send(
        protocol::kImportData, {handle},
        [&](std::vector<Value> classified) {
            connection.send(
                protocol::kProcessData,
                {handle, Value(kProfileID), Value(true), classified[0], classified[1]},
                [&](std::vector<Value> parsed) {
                    const auto read = parsed[1].unarchivedArray<qm::CustomRule>();
                    rules = read ? read->size() : 0;
                    done.signal();
                },
                failed);
        },
        failed);
    if (!done.wait(kPatienceSeconds)) {
        std::abort();
    }

    connection.invalidate();
    return rules;
}

void BM_ImportRoundThroughTheService(benchmark::State& state)
{
    const auto file = exportFile(static_cast<qm::FileOption>(state.range(0)));
    qmbench::HeapPeak heap;
    std::size_t peak = 0;
    std::size_t residentPeak = 0;
    for (auto _ : state) {
        heap.reset();
        if (importRound(file) != static_cast<std::size_t>(kRuleCount)) {
            state.SkipWithError("rules missing");
        }
        peak = std::max(peak, heap.bytesAboveStart());
        residentPeak = std::max(residentPeak, heap.residentPeakBytes());
    }
    const auto size = static_cast<double>(std::filesystem::file_size(file));
    state.counters["file_MB"] = size / 1e6;
    state.counters["heap_x_file"] = static_cast<double>(peak) / size;
    state.counters["peak_resident_MiB"] = static_cast<double>(residentPeak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ImportRoundThroughTheService)
    ->Arg(1)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the service does for a classified file: read, parse, reply encoded.
void BM_ServiceWork(benchmark::State& state)
{
    const auto fileType = state.range(0);
    const auto file = exportFile(static_cast<qm::FileOption>(fileType));
    qmbench::HeapPeak heap;
    std::size_t peak = 0;
    std::size_t residentPeak = 0;
    std::size_t replySize = 0;
    for (auto _ : state) {
        heap.reset();
        {
            const platform::FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
            auto bytes =
                qm::readImportFile(descriptor.get(), 32 * 1024 * 1024, qm::ReadStart::fileStart);
            auto parsed = qm::ExportFile::parse(std::move(*bytes),
                                                qm::ParseRequest{kProfileID, true, fileType, true});
            std::vector<Value> values;
            values.push_back(Value::archived(parsed->profile));
            values.push_back(Value::archivedArray(std::move(*parsed->customRules)));
            const auto reply = platform::xpc::encodeMessage(
                {platform::xpc::Message::Kind::reply, 1, {}, std::move(values)});
            replySize = reply->size();
        }
        peak = std::max(peak, heap.bytesAboveStart());
        residentPeak = std::max(residentPeak, heap.residentPeakBytes());
    }
    const auto size = static_cast<double>(std::filesystem::file_size(file));
    state.counters["file_MB"] = size / 1e6;
    state.counters["reply_MB"] = static_cast<double>(replySize) / 1e6;
    state.counters["heap_x_file"] = static_cast<double>(peak) / size;
    state.counters["peak_resident_MiB"] = static_cast<double>(residentPeak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ServiceWork)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
