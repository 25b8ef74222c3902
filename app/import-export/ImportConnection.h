#pragma once

#include "platform/xpc/Connection.h"
#include "platform/xpc/Value.h"

#include <atomic>
#include <filesystem>

namespace qm {

// One import: the file it reads, opened here and handed to the import
// service (nil when it cannot be opened), its own connection to the service,
// and its one end.
class ImportConnection {
public:
    // Opens the file, then makes the connection; the service starts with
    // the first request.
    explicit ImportConnection(const std::filesystem::path& url);
    ImportConnection(const ImportConnection&) = delete;
    ImportConnection& operator=(const ImportConnection&) = delete;

    platform::xpc::Connection& connection() { return m_connection; }
    const platform::xpc::Value& fileHandle() const { return m_fileHandle; }

    // True for the first call only: the caller ends the import.
    [[nodiscard]] bool claimEnd() { return !m_ended.exchange(true); }

private:
    platform::xpc::Value m_fileHandle;
    platform::xpc::Connection m_connection;
    std::atomic<bool> m_ended = false;
};

} // namespace qm
