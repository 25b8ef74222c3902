#pragma once

#include "platform/cloudkit/Backend.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace platform::ck {

// The embedded cloud: one SQLite file, "cloud.sqlite" in the cloud folder,
// shared by every installation of the Unix user (each of its processes opens
// it). The folder is kept at mode 0700 and the file at 0600; a folder or
// file that is a symbolic link or belongs to another user is refused, and
// then every transaction fails (internal error) and the path is logged.
// WAL journal, a busy time-out, a schema version (a newer one is refused);
// each transaction is BEGIN IMMEDIATE, so writers of all processes take
// turns. Transactions of one object run one at a time.
class SqliteBackend final : public Backend {
public:
    static constexpr const char* kFileName = "cloud.sqlite";
    static constexpr int kSchemaVersion = 1;

    explicit SqliteBackend(std::filesystem::path folder);
    ~SqliteBackend() override;
    SqliteBackend(const SqliteBackend&) = delete;
    SqliteBackend& operator=(const SqliteBackend&) = delete;

    std::optional<Error> transact(const Work& work) override;
    std::string location() const override { return m_file.string(); }

    // Why the store cannot be used; nothing when it can.
    const std::optional<std::string>& refusal() const { return m_refusal; }

private:
    void open();
    void refuse(std::string reason);
    std::optional<std::string> prepareSchema();
    std::optional<Error> storeError(std::string_view what) const;

    std::filesystem::path m_file;
    std::optional<std::string> m_refusal;
    std::mutex m_mutex;
    sqlite3* m_database = nullptr;
};

} // namespace platform::ck
