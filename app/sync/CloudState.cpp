/*
 * Reads and writes sync's entries in the application state: the cloud dictionary and one
 * preference, as typed values. Readers are lenient: a missing key, a value of another kind, or an
 * empty token or user ID reads as absent or off. Writers reach the tokens through the mutable
 * dictionaryAt, and an absent token or a false flag removes its key instead of storing a value.
 */
#include "app/sync/CloudState.h"

namespace qm::cloud_state {
namespace {

using platform::PlistData;
using platform::PlistDictionary;
using platform::PlistValue;

constexpr std::string_view kStatus = "status";
constexpr std::string_view kUserID = "userID";
constexpr std::string_view kTokens = "tokens";
constexpr std::string_view kDatabaseToken = "database";
constexpr std::string_view kDataZoneToken = "dataZone";
constexpr std::string_view kTimestamp = "timestamp";
constexpr std::string_view kStoreUnjournalled = "storeUnjournalled";

// This read-only lookup never creates the entry, so reading the tokens leaves the state unchanged.
const PlistDictionary* dictionaryAt(const PlistDictionary& dictionary, std::string_view key)
{
    const auto* value = dictionary.find(key);
    return value ? value->get<PlistDictionary>() : nullptr;
}

PlistDictionary& dictionaryAt(PlistDictionary& dictionary, std::string_view key)
{
    auto* value = dictionary.find(key);
    // A missing entry, or one that is not a dictionary, is replaced by an empty dictionary, and
    // its old value is discarded. The entry is then found again so that the returned reference is
    // to the stored one.
    if (!value || !value->is<PlistDictionary>()) {
        dictionary.set(key, PlistDictionary());
        value = dictionary.find(key);
    }
    return *value->get<PlistDictionary>();
}

std::optional<platform::ck::ServerChangeToken> tokenAt(const PlistDictionary* tokens,
                                                       std::string_view key)
{
    const auto* value = tokens ? tokens->find(key) : nullptr;
    const auto* data = value ? value->get<PlistData>() : nullptr;
    // Zero-length data reads as absent, the same as a missing key.
    if (!data || data->empty()) {
        return std::nullopt;
    }
    return platform::ck::ServerChangeToken{*data};
}

void setTokenAt(PlistDictionary& tokens, std::string_view key,
                const std::optional<platform::ck::ServerChangeToken>& token)
{
    if (token) {
        tokens.set(key, token->data);
    } else {
        tokens.remove(key);
    }
}

} // namespace

SyncStatus status(const AppStateData& data)
{
    const auto* value = data.cloud.find(kStatus);
    // A value that is not an integer reads as 0, and therefore, like any unlisted number, as off.
    switch (value ? value->integerValue().value_or(0) : 0) {
    case static_cast<std::int64_t>(SyncStatus::on):
        return SyncStatus::on;
    case static_cast<std::int64_t>(SyncStatus::turningOn):
        return SyncStatus::turningOn;
    case static_cast<std::int64_t>(SyncStatus::turningOff):
        return SyncStatus::turningOff;
    default:
        return SyncStatus::off;
    }
}

void setStatus(AppStateData& data, SyncStatus status)
{
    data.cloud.set(kStatus, static_cast<std::int64_t>(status));
}

std::optional<std::string> userID(const AppStateData& data)
{
    const auto* value = data.cloud.find(kUserID);
    const auto* text = value ? value->get<std::string>() : nullptr;
    // An empty stored string counts as no user.
    return text && !text->empty() ? std::optional<std::string>(*text) : std::nullopt;
}

void setUserID(AppStateData& data, const std::string& userID)
{
    data.cloud.set(kUserID, userID);
}

SyncTokens tokens(const AppStateData& data)
{
    const auto* stored = dictionaryAt(data.cloud, kTokens);
    return SyncTokens{tokenAt(stored, kDatabaseToken), tokenAt(stored, kDataZoneToken)};
}

void setTokens(AppStateData& data, const SyncTokens& tokens)
{
    auto& stored = dictionaryAt(data.cloud, kTokens);
    // Each token is written on its own, so clearing one removes only its key and leaves the other
    // in place.
    setTokenAt(stored, kDatabaseToken, tokens.databaseToken);
    setTokenAt(stored, kDataZoneToken, tokens.dataZoneToken);
}

void setTimestamp(AppStateData& data, double timestamp)
{
    data.cloud.set(kTimestamp, timestamp);
}

bool storeUnjournalled(const AppStateData& data)
{
    const auto* value = data.cloud.find(kStoreUnjournalled);
    return value && value->integerValue().value_or(0) != 0;
}

void setStoreUnjournalled(AppStateData& data, bool unjournalled)
{
    if (unjournalled) {
        data.cloud.set(kStoreUnjournalled, 1);
    } else {
        // False removes the key rather than storing 0, so the state matches one that was never
        // flagged.
        data.cloud.remove(kStoreUnjournalled);
    }
}

void setSyncSwitch(AppStateData& data, bool on)
{
    // Written to preferences, not to the cloud dictionary, as 1 or 0.
    data.preferences.set("syncStatus", on ? 1 : 0);
}

} // namespace qm::cloud_state
