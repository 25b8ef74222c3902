#include "platform/Random.h"

#include <cstdlib>
#include <utility>

#if !__GLIBC_PREREQ(2, 36)
#include <sys/random.h>
#endif

namespace platform {
namespace {

std::function<std::uint32_t()>& randomSource()
{
    static std::function<std::uint32_t()> source;
    return source;
}

std::uint32_t systemRandom()
{
#if __GLIBC_PREREQ(2, 36)
    return arc4random();
#else
    std::uint32_t value = 0;
    while (getrandom(&value, sizeof value, 0) != sizeof value) {
    }
    return value;
#endif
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
