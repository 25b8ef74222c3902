// The import service ArchiveReader: its listener answers the application
// that started it until that closes the connection.

#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/xpc/Listener.h"
#include "services/archive-reader/ServiceDelegate.h"

#include <malloc.h>

namespace {

// A parse reads a file, makes the rules and then their reply, each about as
// large as the file, and the process ends after it: memory freed on the way
// is kept for the next step rather than handed back and faulted in again.
constexpr int kKeptMemory = 256 * 1024 * 1024;

} // namespace

int main()
{
    platform::ignoreFileSizeLimitSignal();
    ::mallopt(M_MMAP_THRESHOLD, kKeptMemory);
    ::mallopt(M_TRIM_THRESHOLD, kKeptMemory);
    platform::Bundle::setIdentifier(platform::Bundle::kArchiveReaderIdentifier);
    auto& listener = platform::xpc::Listener::serviceListener();
    listener.setDelegate(std::make_shared<qm::ServiceDelegate>());
    listener.resume();
}
