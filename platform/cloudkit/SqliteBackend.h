#pragma once

#include "platform/cloudkit/Backend.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <sys/types.h>

namespace platform::ck {

// The embedded cloud: one SQLite file, "cloud.sqlite" in the cloud folder,
// shared by every installation of the Unix user (each of its processes opens
// it). The folder is kept at mode 0700 and the file at 0600; a folder or
// file that is a symbolic link or belongs to another user is refused, and
// then every transaction fails (internal error) and the path is logged.
// WAL journal, a busy time-out, a schema version (a newer one is refused);
// each transaction is BEGIN IMMEDIATE, so writers of all processes take
// turns. Transactions of one object run one at a time. The set-up (journal
// and schema) waits out a file that other connections hold, up to the busy
// time-out; a set-up refused as busy is tried again by the next transaction.
// A file deleted (its folder with it) or replaced under the object is noticed
// before the next transaction, which opens the file at the path again: the
// data written meanwhile goes where the other connections look for it.
class SqliteBackend final : public Backend {
public:
    static constexpr const char* kFileName = "cloud.sqlite";
    static constexpr int kSchemaVersion = 1;
    // How long an open or a transaction waits for writers of other processes,
    // which hold the store for one operation at a time.
    static constexpr std::chrono::milliseconds kBusyTimeout{10000};

    explicit SqliteBackend(std::filesystem::path folder,
                           std::chrono::milliseconds busyTimeout = kBusyTimeout);
    ~SqliteBackend() override;
    SqliteBackend(const SqliteBackend&) = delete;
    SqliteBackend& operator=(const SqliteBackend&) = delete;

    std::optional<Error> transact(const Work& work) override;
    std::string location() const override { return m_file.string(); }

    // Why the store cannot be used; nothing when it can.
    std::optional<std::string> refusal() const;

private:
    // Why one try of the set-up failed; busy when other connections held the file.
    struct SetUpFailure {
        std::string reason;
        bool busy = false;
    };

    // Which file a path names, to tell it from another one put there.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;

        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };
    static std::optional<FileIdentity> identityOf(const std::filesystem::path& file);

    void open();
    void close();
    // Opens the file again when the one open is no longer at the path.
    void followFile();
    void refuse(std::string reason);
    std::optional<SetUpFailure> setUpWhileBusy();
    std::optional<SetUpFailure> setUp();
    std::optional<SetUpFailure> prepareSchema();
    SetUpFailure lastFailure(std::string what) const;
    std::optional<Error> storeError(std::string_view what) const;

    std::filesystem::path m_file;
    std::chrono::milliseconds m_busyTimeout;
    std::optional<std::string> m_refusal;
    // The refusal came from a busy set-up: the next transaction opens again.
    bool m_setUpBusy = false;
    mutable std::mutex m_mutex;
    sqlite3* m_database = nullptr;
    // The file open, while one is.
    std::optional<FileIdentity> m_opened;
    // The write-ahead log at the path when this object last committed: the
    // open file's own.
    std::optional<FileIdentity> m_log;
};

} // namespace platform::ck
