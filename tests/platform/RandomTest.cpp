/*
 * Tests that random32 keeps giving distinct numbers over many calls, and that a forked child,
 * which inherits the parent's state including numbers already drawn ahead, does not repeat the
 * parent's numbers.
 */
#include "platform/Random.h"

#include <array>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using Draws = std::array<std::uint32_t, 8>;

// Eight draws are held as a fixed array so that two sets can be compared whole.
Draws draw()
{
    Draws draws{};
    for (auto& value : draws) {
        value = platform::random32();
    }
    return draws;
}

TEST(RandomTest, NumbersKeepComingPastWhatOneSystemCallGives)
{
    std::set<std::uint32_t> seen;
    for (int index = 0; index < 1000; ++index) {
        seen.insert(platform::random32());
    }
    // A repeat among 1,000 numbers is about one in ten thousand.
    EXPECT_GE(seen.size(), 999u);
}

TEST(RandomTest, AForkedChildDrawsOtherNumbersThanItsParent)
{
    (void)platform::random32(); // the parent has numbers drawn ahead
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    // The child sends its draws through the pipe and leaves with _exit, skipping the test
    // framework's exit handling.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto draws = draw();
        const bool written = ::write(pipe[1], draws.data(), sizeof draws) == sizeof draws;
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    Draws childDraws{};
    const auto read = ::read(pipe[0], childDraws.data(), sizeof childDraws);
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(read, static_cast<ssize_t>(sizeof childDraws));
    // The parent's draws after the fork must differ from the child's. Equal arrays would mean both
    // continued from the same state.
    EXPECT_NE(draw(), childDraws);
}

} // namespace
