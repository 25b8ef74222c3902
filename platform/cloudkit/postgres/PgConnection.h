#pragma once

#include "platform/cloudkit/postgres/PgParams.h"
#include "platform/cloudkit/postgres/PgResult.h"

#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::ck::pg {

// A NOTIFY this connection received.
struct PgNotification {
    std::string channel;
    std::string payload;
};

// One connection to the server, owned. Statements with values go through
// exec and its parameters only; the password of the URL never appears in a
// message this class gives.
class PgConnection {
public:
    // Connects (blocking) with a "postgresql://" URL or a libpq connection
    // string; ok() tells whether it worked. Every statement of the
    // connection is planned at each use, with its values and the tables as
    // they are then.
    explicit PgConnection(const std::string& url);

    // Connected and set up, and no statement has found the connection lost.
    bool ok() const;
    // libpq's message about the connection, without the password.
    std::string errorMessage() const;
    // The result's message, without the password.
    std::string errorText(const PgResult& result) const;

    // One statement with its parameters ($1, $2, …), through PQexecParams;
    // values come back in text format.
    PgResult exec(std::string_view sql, const PgParams& params = {});
    // The same through a statement this connection prepares on the text's
    // first use and keeps: the server parses each text once (and plans it at
    // each use). Only for texts built from fixed parts: every text is kept
    // for the connection's life.
    PgResult execPrepared(const std::string& sql, const PgParams& params = {});
    // Several statements of a fixed text, through PQexec: never built from
    // outside values.
    PgResult execScript(const char* fixedSql);

    // An identifier or literal quoted for this connection's encoding, for the
    // statements that cannot take parameters (roles, LISTEN); nothing when
    // libpq refuses the text.
    std::optional<std::string> quotedIdentifier(std::string_view name) const;
    std::optional<std::string> quotedLiteral(std::string_view text) const;

    // Reads what arrived on the socket without waiting; the notifications
    // received so far, oldest first. A lost connection gives none: check
    // ok() after.
    std::vector<PgNotification> notifications();
    // For poll(): readable when a notification may have arrived.
    int socket() const;

    PGconn* handle() const { return m_connection.get(); }

private:
    // Has the server plan every statement at each use; a failure is kept.
    void planEachUse();
    // The answer to a statement sent, noting a connection found lost.
    PgResult sent(PGresult* answer);

    struct Finish {
        void operator()(PGconn* connection) const { PQfinish(connection); }
    };
    std::unique_ptr<PGconn, Finish> m_connection;
    // Each text prepared on this connection, and its statement's name.
    std::unordered_map<std::string, std::string> m_prepared;
    // Only to take them out of messages.
    std::vector<std::string> m_passwords;
    // Why the connection could not be set up after it was made; empty when it was.
    std::string m_setUpFailure;
    bool m_lost = false;
};

} // namespace platform::ck::pg
