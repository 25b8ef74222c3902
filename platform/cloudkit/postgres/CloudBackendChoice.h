#pragma once

#include "platform/cloudkit/Backend.h"
#include "platform/cloudkit/postgres/PostgresTransaction.h"

#include <memory>
#include <string>

namespace platform::ck {

// The variable naming the cloud server; unset or empty: the embedded store.
inline constexpr const char* kCloudUrlVariable = "QUILLMERE_CLOUD_URL";

// The cloud of this process: the server QUILLMERE_CLOUD_URL names, else the
// embedded store in cloudDirectory(). An address that is not a server's is
// logged once and fails every operation (internal error); it never falls
// back to the embedded store.
std::shared_ptr<Backend> openCloudBackend();

// The server of the address; for an address that is not a server's, a
// backend that is logged once and fails every operation (internal error).
std::shared_ptr<Backend> openServerBackend(const std::string& url, ServerAccess access);

} // namespace platform::ck
