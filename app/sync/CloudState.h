#pragma once

#include "app/state/AppStateData.h"
#include "platform/cloudkit/ServerChangeToken.h"

#include <optional>
#include <string>

namespace qm {

// The server change tokens sync keeps: of the database and of the zone
// "DataZone". Absent: every change since the beginning.
struct SyncTokens {
    std::optional<platform::ck::ServerChangeToken> databaseToken;
    std::optional<platform::ck::ServerChangeToken> dataZoneToken;

    friend bool operator==(const SyncTokens&, const SyncTokens&) = default;
};

// What sync keeps in the application state: the preference "syncStatus"
// (the user's switch) and the `cloud` entries "status", "userID", "tokens"
// (each token as data; a value of another kind or empty reads as absent),
// "timestamp" and "storeUnjournalled". Readers take a `cloud` of the wrong
// kind as empty; writers replace it with a dictionary.
namespace cloud_state {

// "status": 2, 3 and 4 as stored; missing, 0 or anything else is 1 (off).
SyncStatus status(const AppStateData& data);
void setStatus(AppStateData& data, SyncStatus status);

// "userID": the user sync was set up for; nothing when absent or empty.
std::optional<std::string> userID(const AppStateData& data);
void setUserID(AppStateData& data, const std::string& userID);

SyncTokens tokens(const AppStateData& data);
// An absent token removes its key.
void setTokens(AppStateData& data, const SyncTokens& tokens);

// "timestamp": the end of the last drained sync queue, seconds since 1970.
void setTimestamp(AppStateData& data, double timestamp);

// "storeUnjournalled": 1 while the whole profile store waits to be journalled
// again (a journal replaced at a start lost what waited for upload); the key
// is absent otherwise, as in the states of earlier versions; a value that is
// not a number other than 0 reads as absent.
bool storeUnjournalled(const AppStateData& data);
void setStoreUnjournalled(AppStateData& data, bool unjournalled);

// The preference "syncStatus": 1 on, 0 off.
void setSyncSwitch(AppStateData& data, bool on);

} // namespace cloud_state
} // namespace qm
