// The toolbar protocol: round trips of an extension's request through its
// connection to a window end that checks and answers each frame as the
// window does, over a socket pair; and one `blocked` frame of 5,000 URLs
// written by the window and checked and read by the extension.

#include "platform/FileDescriptor.h"
#include "platform/io/WriteAll.h"
#include "platform/safari/LineStream.h"
#include "platform/safari/SFSafariApplication.h"
#include "platform/safari/SafariExtensionRuntime.h"
#include "platform/safari/ToolbarProtocol.h"

#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

using namespace platform::toolbar_protocol;

// The window's end: answers every activeWindow request with window 1.
class AnsweringWindow {
public:
    explicit AnsweringWindow(platform::FileDescriptor socket)
        : m_socket(std::move(socket))
    {
        const auto hello = *encodeFrame(Json{
            {"type", kTypeHello}, {"toolbarItemTakesImage", true}, {"popoverDismissable", true}});
        // A bench whose extension went away fails on its reads.
        static_cast<void>(platform::sendAll(m_socket.get(), hello));
        m_thread = std::thread([this] { serve(); });
    }
    ~AnsweringWindow()
    {
        shutdown(m_socket.get(), SHUT_RDWR);
        m_thread.join();
    }

private:
    void serve()
    {
        readLines(m_socket.get(), [this](std::string_view line) {
            if (const auto frame = checkFrame(line, Sender::extension)) {
                static_cast<void>(platform::sendAll(
                    m_socket.get(),
                    *encodeFrame(
                        Json{{"type", kTypeReply}, {"id", (*frame)["id"]}, {"value", 1}})));
            }
        });
    }

    platform::FileDescriptor m_socket;
    std::thread m_thread;
};

// Each completion asks the next question, as an extension's chained queries
// (window, tab, page) do; one iteration is a chain of kChain round trips.
constexpr int kChain = 100;

void askChain(int left, std::function<void()> done)
{
    platform::SFSafariApplication::getActiveWindowWithCompletionHandler(
        [left, done = std::move(done)](std::optional<platform::SFSafariWindow> found) mutable {
            benchmark::DoNotOptimize(found);
            if (left > 1) {
                askChain(left - 1, std::move(done));
            } else {
                done();
            }
        });
}

void BM_RequestRoundTrip(benchmark::State& state)
{
    std::array<int, 2> ends{};
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data());
    AnsweringWindow window{platform::FileDescriptor(ends[0])};
    platform::SafariExtensionRuntime runtime(platform::FileDescriptor(ends[1]),
                                             [] { return nullptr; });
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    for (auto _ : state) {
        done = false;
        askChain(kChain, [&] {
            {
                std::lock_guard lock(mutex);
                done = true;
            }
            answered.notify_one();
        });
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return done; });
    }
    state.counters["round trips/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kChain), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RequestRoundTrip)->UseRealTime();

void BM_BlockedFrameOf5000Urls(benchmark::State& state)
{
    std::vector<std::string> urls;
    for (int index = 0; index < 5000; ++index) {
        urls.push_back("https://ads" + std::to_string(index % 97) + ".example.net/serve/banner/" +
                       std::to_string(index) + "?slot=top&size=300x250");
    }
    const Json frame{{"type", kTypeHook},
                     {"hook", kHookBlocked},
                     {"page", 3},
                     {"contentBlocker", "com.kestrelmoor.osx.Quillmere.FilterListSupplierAgent"},
                     {"urls", urls}};
    for (auto _ : state) {
        // The window writes it; the extension checks it and takes the URLs out.
        const auto line = encodeFrame(frame);
        const auto checked =
            checkFrame(std::string_view(*line).substr(0, line->size() - 1), Sender::host);
        auto received = (*checked)["urls"].get<std::vector<std::string>>();
        benchmark::DoNotOptimize(received);
    }
    state.counters["bytes"] = static_cast<double>(encodeFrame(frame)->size());
}
BENCHMARK(BM_BlockedFrameOf5000Urls)->Unit(benchmark::kMillisecond);

} // namespace
