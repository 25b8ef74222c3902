#pragma once

#include "platform/cloudkit/Backend.h"
#include "platform/cloudkit/CloudServer.h"
#include "platform/cloudkit/Expected.h"

#include <memory>
#include <string>

namespace platform::ck {

// What a container's parts share: its identifier and the cloud.
class CloudSession {
public:
    CloudSession(std::string containerIdentifier, std::shared_ptr<Backend> backend);
    CloudSession(const CloudSession&) = delete;
    CloudSession& operator=(const CloudSession&) = delete;

    const std::string& containerIdentifier() const { return m_containerIdentifier; }
    CloudServer& server() { return m_server; }

    // Who this installation is now: the user of its home's account and its
    // device (made on first use). Not authenticated (9) without an available
    // account.
    Expected<Caller> caller() const;

private:
    std::string m_containerIdentifier;
    std::shared_ptr<Backend> m_backend;
    // Over m_backend, which it outlives never: declared after it.
    CloudServer m_server;
};

} // namespace platform::ck
