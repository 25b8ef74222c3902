#pragma once

#include "platform/xpc/Listener.h"

namespace qm {

// The import service's listener delegate: every connection gets a reader of
// its own. Only the application that started the service holds the peer of
// its connection.
class ServiceDelegate final : public platform::xpc::ListenerDelegate {
public:
    bool shouldAcceptNewConnection(platform::xpc::ServiceConnection& connection) override;
};

} // namespace qm
