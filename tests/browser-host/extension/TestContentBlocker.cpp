// A content blocker for the browser's tests, built on the extension host.
// QMTEST_EXTENSION_BEHAVIOUR picks what it does with a request:
//   serve (default)  completes with the file QMTEST_EXTENSION_LIST
//   no-attachment    completes with one item without attachments
//   crash            aborts before completing
//   exit             exits without completing
//   silent           never completes
// With QMTEST_EXTENSION_BUSY_MARKER set, it aborts when another instance is
// serving at the same time.

#include "platform/ExtensionMain.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string environment(const char* name, const char* fallback = "")
{
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// Holds the marker file while serving; a second holder means overlap.
class BusyMarker {
public:
    explicit BusyMarker(std::string path)
        : m_path(std::move(path))
    {
        if (m_path.empty()) {
            return;
        }
        const int fd = open(m_path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::abort();
        }
        close(fd);
        // Long enough for an unserialised rival to collide.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~BusyMarker()
    {
        if (!m_path.empty()) {
            unlink(m_path.c_str());
        }
    }

private:
    std::string m_path;
};

class TestContentBlocker : public platform::ExtensionRequestHandling {
public:
    void
    beginRequestWithExtensionContext(std::shared_ptr<platform::ExtensionContext> context) override
    {
        // Stray output must not reach the browser.
        std::puts("test content blocker: request begins");
        const auto behaviour = environment("QMTEST_EXTENSION_BEHAVIOUR", "serve");
        if (behaviour == "crash") {
            std::abort();
        }
        if (behaviour == "exit") {
            std::exit(0);
        }
        if (behaviour == "silent") {
            return;
        }
        const BusyMarker busy(environment("QMTEST_EXTENSION_BUSY_MARKER"));
        platform::ExtensionItem item;
        if (behaviour == "serve") {
            if (auto provider = platform::ItemProvider::withContentsOfFile(
                    environment("QMTEST_EXTENSION_LIST"))) {
                item.attachments.push_back(std::move(*provider));
            }
        }
        context->completeRequestReturningItems({item});
    }
};

} // namespace

int main(int argc, char** argv)
{
    return platform::extensionMain<TestContentBlocker>(argc, argv);
}
