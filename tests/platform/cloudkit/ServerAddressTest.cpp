#include "platform/cloudkit/postgres/ServerAddress.h"

#include "platform/cloudkit/postgres/PgSecrets.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::ck;

TEST(ServerAddressTest, OnlyPostgresAddressesNameAServer)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"postgresql://alice@db.example/quillmere", true},
        {"postgres:///quillmere?host=/tmp/cluster", true},
        {"POSTGRESQL://alice@db.example/quillmere", false},
        {" postgresql://alice@db.example/quillmere", false},
        {"postgresql:/quillmere", false},
        {"host=db.example dbname=quillmere", false},
        {"file:///home/alice/cloud.sqlite", false},
        {"mysql://alice@db.example/quillmere", false},
        {"", false},
    };
    for (const auto& [url, server] : cases) {
        EXPECT_EQ(isServerUrl(url), server) << url;
    }
}

TEST(ServerAddressTest, AConnectTimeoutIsAddedUnlessTheAddressNamesOne)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"postgresql://alice@db.example/q", "postgresql://alice@db.example/q?connect_timeout=10"},
        {"postgresql://alice@db.example/q?sslmode=verify-full",
         "postgresql://alice@db.example/q?sslmode=verify-full&connect_timeout=10"},
        {"postgresql://alice@db.example/q?connect_timeout=3",
         "postgresql://alice@db.example/q?connect_timeout=3"},
        {"postgresql://alice@[unclosed/q", "postgresql://alice@[unclosed/q"},
    };
    for (const auto& [url, withTimeout] : cases) {
        EXPECT_EQ(withConnectTimeout(url, 10), withTimeout) << url;
    }
}

TEST(ServerAddressTest, LogsShowNeitherPasswordNorParameters)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"postgresql://alice:s3cret@db.example:6432/quillmere?sslmode=verify-full&sslrootcert=/ca",
         "postgresql://alice@db.example:6432/quillmere"},
        {"postgres://bob:pw@%2Ftmp%2Fcluster/q", "postgresql://bob@/tmp/cluster/q"},
        {"postgresql:///q?password=s3cret", "postgresql://@localhost/q"},
        {"alice:s3cret", "(unreadable URL)"},
    };
    for (const auto& [url, shown] : cases) {
        EXPECT_EQ(pg::urlForLog(url), shown) << url;
    }
}

TEST(ServerAddressTest, MessagesLoseThePasswordWhereverItStands)
{
    const auto hidden = [](const std::string& message, const std::string& url) {
        return pg::withoutSecrets(message, pg::connectionPasswords(url));
    };
    const std::string message = "login of alice with s3cret failed (s3cret)";
    EXPECT_EQ(hidden(message, "postgresql://alice:s3cret@db.example/q"),
              "login of alice with ******** failed (********)");
    EXPECT_EQ(hidden(message, "postgresql:///q?user=alice&password=s3cret"),
              "login of alice with ******** failed (********)");
    EXPECT_EQ(hidden("p@ss refused, p%40ss refused", "postgresql://alice:p%40ss@db.example/q"),
              "******** refused, ******** refused");
    EXPECT_EQ(hidden(message, "postgresql://alice@db.example/q"), message);
}

TEST(ServerAddressTest, RefusedLoginsAreNotAuthenticatedEverythingElseUnreachable)
{
    const std::string socket = "connection to server on socket \"/tmp/c/.s.PGSQL.5432\" failed: ";
    const std::vector<std::pair<std::string, ErrorCode>> cases = {
        {socket + "FATAL:  password authentication failed for user \"alice\"",
         ErrorCode::notAuthenticated},
        {socket + "fe_sendauth: no password supplied", ErrorCode::notAuthenticated},
        {socket + "FATAL:  no pg_hba.conf entry for host \"[local]\", user \"alice\"",
         ErrorCode::notAuthenticated},
        {socket + "FATAL:  role \"carol\" does not exist", ErrorCode::notAuthenticated},
        {socket + "No such file or directory\n\tIs the server running locally?",
         ErrorCode::networkUnavailable},
        {"could not translate host name \"nowhere.invalid\" to address",
         ErrorCode::networkUnavailable},
        {"connection to server at \"127.0.0.1\", port 1 failed: Connection refused",
         ErrorCode::networkUnavailable},
    };
    for (const auto& [message, code] : cases) {
        EXPECT_EQ(connectionFailureCode(message), code) << message;
    }
}

} // namespace
