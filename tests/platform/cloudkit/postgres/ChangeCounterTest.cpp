#include "platform/cloudkit/postgres/PgConnection.h"
#include "platform/cloudkit/postgres/PgSchema.h"
#include "support/PgTwoUsersTest.h"

#include <chrono>
#include <functional>
#include <poll.h>

#include <gtest/gtest.h>

namespace {

using namespace platform::ck::pg;

// A statement sent without waiting for its answer.
class PendingStatement {
public:
    PendingStatement(PgConnection& connection, const char* sql, const std::string& owner,
                     const std::string& container)
        : m_connection(connection)
    {
        const char* values[] = {owner.c_str(), container.c_str()};
        m_sent = PQsendQueryParams(connection.handle(), sql, 2, nullptr, values, nullptr, nullptr,
                                   0) == 1;
    }

    bool sent() const { return m_sent; }

    // Whether the answer came within the time.
    bool answeredWithin(std::chrono::milliseconds wait)
    {
        return readAnswerUnless([] { return false; }, wait);
    }

    // Whether the statement waits for a lock that the holder's transaction
    // holds, seen before any answer comes.
    bool waitsFor(PgConnection& holder)
    {
        const auto waiter = PQbackendPID(m_connection.handle());
        bool blocked = false;
        readAnswerUnless(
            [&] {
                const auto found =
                    holder.exec("SELECT pg_backend_pid() = ANY(pg_blocking_pids($1::integer))",
                                PgParams().integer(waiter));
                if (!found.ok() || found.rows() != 1) {
                    ADD_FAILURE() << holder.errorText(found);
                    return true;
                }
                blocked = found.boolean(0, 0);
                return blocked;
            },
            std::chrono::minutes(1));
        return blocked;
    }

    // The answer's results, the last one returned.
    PgResult finish()
    {
        PgResult last(nullptr);
        while (PGresult* result = PQgetResult(m_connection.handle())) {
            last = PgResult(result);
        }
        return last;
    }

private:
    // Reads until the answer came (true), or until stop() holds or the time
    // passed (false).
    bool readAnswerUnless(const std::function<bool()>& stop, std::chrono::milliseconds wait)
    {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (PQconsumeInput(m_connection.handle()) == 1 && PQisBusy(m_connection.handle())) {
            if (stop() || std::chrono::steady_clock::now() >= end) {
                return false;
            }
            pollfd socket{m_connection.socket(), POLLIN, 0};
            poll(&socket, 1, 20);
        }
        return !PQisBusy(m_connection.handle());
    }

    PgConnection& m_connection;
    bool m_sent = false;
};

class ChangeCounterTest : public qmtest::PgTwoUsersTest {
protected:
    // Begins a writing operation: the database's row made and locked.
    static void beginWriting(PgConnection& connection, const std::string& role)
    {
        ASSERT_TRUE(connection.exec("BEGIN").ok());
        ASSERT_TRUE(connection.exec(kMakeDatabase, PgParams().text(role).text(kContainer)).ok());
        const auto locked = connection.exec(kLockDatabase, PgParams().text(role).text(kContainer));
        ASSERT_EQ(locked.rows(), 1) << connection.errorText(locked);
    }

    static constexpr const char* kContainer = "iCloud.test";
};

TEST_F(ChangeCounterTest, AWriterWaitsForTheUsersLastWriterAndReadsItsCounter)
{
    PgConnection first(m_alice.url);
    PgConnection second(m_alice.url);
    PgConnection bob(m_bob.url);
    ASSERT_TRUE(first.ok() && second.ok() && bob.ok());

    // The first writer of a database never written makes its row.
    beginWriting(first, m_alice.role);
    ASSERT_TRUE(second.exec("BEGIN").ok());
    PendingStatement make(second, kMakeDatabase, m_alice.role, kContainer);
    ASSERT_TRUE(make.sent());
    EXPECT_TRUE(make.waitsFor(first));

    // Another user's writer does not wait.
    beginWriting(bob, m_bob.role);
    ASSERT_TRUE(bob.exec("COMMIT").ok());

    ASSERT_TRUE(first
                    .exec("UPDATE quillmere.databases SET change_number = 1 WHERE container = $1",
                          PgParams().text(kContainer))
                    .ok());
    ASSERT_TRUE(first.exec("COMMIT").ok());
    ASSERT_TRUE(make.answeredWithin(std::chrono::seconds(10)));
    ASSERT_TRUE(make.finish().ok());
    const auto locked = second.exec(kLockDatabase, PgParams().text(m_alice.role).text(kContainer));
    ASSERT_EQ(locked.rows(), 1);
    EXPECT_EQ(locked.integer(0, 1), 1);

    // And once the row exists, the lock itself makes the next writer wait.
    PgConnection third(m_alice.url);
    ASSERT_TRUE(third.exec("BEGIN").ok());
    PendingStatement lock(third, kLockDatabase, m_alice.role, kContainer);
    EXPECT_TRUE(lock.waitsFor(second));
    ASSERT_TRUE(second
                    .exec("UPDATE quillmere.databases SET change_number = 2 WHERE container = $1",
                          PgParams().text(kContainer))
                    .ok());
    ASSERT_TRUE(second.exec("COMMIT").ok());
    ASSERT_TRUE(lock.answeredWithin(std::chrono::seconds(10)));
    const auto after = lock.finish();
    ASSERT_EQ(after.rows(), 1);
    EXPECT_EQ(after.integer(0, 1), 2);
}

} // namespace
