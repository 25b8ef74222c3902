// The import service ArchiveReader: its listener answers the application
// that started it until that closes the connection.

#include "platform/Bundle.h"
#include "platform/xpc/Listener.h"
#include "services/archive-reader/ServiceDelegate.h"

int main()
{
    platform::Bundle::setIdentifier(platform::Bundle::kArchiveReaderIdentifier);
    auto& listener = platform::xpc::Listener::serviceListener();
    listener.setDelegate(std::make_shared<qm::ServiceDelegate>());
    listener.resume();
}
