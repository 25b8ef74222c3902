#include "platform/Random.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <pthread.h>
#include <sys/random.h>
#include <utility>

namespace platform {
namespace {

std::function<std::uint32_t()>& randomSource()
{
    static std::function<std::uint32_t()> source;
    return source;
}

// Counts the forks of the process, so that a child never draws what its
// parent had drawn ahead.
std::atomic<std::uint64_t> forkCount = 0;

void countFork()
{
    forkCount.fetch_add(1, std::memory_order_relaxed);
}

// The system's numbers, drawn ahead in blocks: one system call per number
// costs more than a large import's identifiers are worth. Each thread has
// its own block; a fork discards the block the child inherited.
class SystemRandomBlock {
public:
    std::uint32_t next()
    {
        if (m_next == m_values.size() ||
            m_drawnAtFork != forkCount.load(std::memory_order_relaxed)) {
            refill();
        }
        return m_values[m_next++];
    }

private:
    void refill()
    {
        static const bool forksCounted = ::pthread_atfork(nullptr, nullptr, countFork) == 0;
        if (!forksCounted) {
            std::abort(); // a child would draw its parent's numbers again
        }
        m_drawnAtFork = forkCount.load(std::memory_order_relaxed);
        auto* bytes = reinterpret_cast<unsigned char*>(m_values.data());
        std::size_t filled = 0;
        while (filled < sizeof m_values) {
            const auto drawn = ::getrandom(bytes + filled, sizeof m_values - filled, 0);
            if (drawn > 0) {
                filled += static_cast<std::size_t>(drawn);
            } else if (errno != EINTR) {
                std::abort(); // the kernel's source is there for every supported system
            }
        }
        m_next = 0;
    }

    std::array<std::uint32_t, 64> m_values{};
    std::size_t m_next = m_values.size();
    std::uint64_t m_drawnAtFork = 0;
};

std::uint32_t systemRandom()
{
    thread_local SystemRandomBlock block;
    return block.next();
}

} // namespace

std::uint32_t random32()
{
    const auto& source = randomSource();
    return source ? source() : systemRandom();
}

ScopedRandomOverride::ScopedRandomOverride(std::function<std::uint32_t()> source)
    : m_previous(std::exchange(randomSource(), std::move(source)))
{
}

ScopedRandomOverride::~ScopedRandomOverride()
{
    randomSource() = std::move(m_previous);
}

} // namespace platform
