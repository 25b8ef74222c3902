#pragma once

#include "platform/cloudkit/Backend.h"
#include "platform/cloudkit/ServerChangeToken.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::ck {

// What a change token stands for, inside its opaque bytes: a database's or
// a zone's changes of one scope, in one epoch, up to a change number.
struct ChangeTokenContent {
    enum class Kind { database, zone };

    Kind kind = Kind::database;
    Scope scope;
    // Only for zone tokens.
    std::string zoneName;
    std::int64_t epoch = 0;
    std::int64_t changeNumber = 0;

    friend bool operator==(const ChangeTokenContent&, const ChangeTokenContent&) = default;
};

ServerChangeToken encodeChangeToken(const ChangeTokenContent& content);
// Nothing for bytes that no token of this cloud has.
std::optional<ChangeTokenContent> decodeChangeToken(const ServerChangeToken& token);

} // namespace platform::ck
