#pragma once

#include "platform/cloudkit/Account.h"
#include "platform/cloudkit/AccountMonitor.h"
#include "platform/cloudkit/Backend.h"
#include "platform/cloudkit/CloudSession.h"
#include "platform/cloudkit/Database.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ck {

// A cloud container of the program: the user's account, its private
// database and the container's public one. While it lives, it posts kAccountChangedNotification
// (sender: the container) when the installation's account changes.
class Container {
public:
    // Over the default backend: the embedded store in cloudDirectory().
    explicit Container(std::string containerIdentifier);
    // Over the given backend, for the installation of the given home (tests
    // play several installations in one process); nothing: the data root.
    Container(std::string containerIdentifier, std::shared_ptr<Backend> backend,
              std::optional<std::filesystem::path> home = std::nullopt);
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    const std::string& containerIdentifier() const { return m_session->containerIdentifier(); }

    // The account's status, on a global queue (never inside the call); an
    // account file that cannot be read, or a backend that refuses the login,
    // gives "could not determine" and the error, which is logged.
    void accountStatus(std::function<void(AccountStatus, const std::optional<Error>&)> completion);
    // The user's record: its name is the account's user, in the zone
    // "_defaultZone"; without an available account, not authenticated (9);
    // with the network down, 3.
    void fetchUserRecordID(
        std::function<void(const std::optional<RecordID>&, const std::optional<Error>&)>
            completion);

    Database& privateCloudDatabase() { return m_privateDatabase; }
    Database& publicCloudDatabase() { return m_publicDatabase; }
    // What the container's parts share, for pushes (RemoteNotifications).
    const std::shared_ptr<CloudSession>& session() const { return m_session; }

private:
    std::shared_ptr<CloudSession> m_session;
    Database m_privateDatabase;
    Database m_publicDatabase;
    AccountMonitor m_accountMonitor;
};

// The embedded backend over cloudDirectory(), a new one for each call.
std::shared_ptr<Backend> openDefaultBackend();

} // namespace platform::ck
