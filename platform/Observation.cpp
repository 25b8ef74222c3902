/*
 * Wraps a removal callback that runs at most once: reset and the destructor take it out with
 * std::exchange before calling it, and a move leaves the source empty.
 */
#include "platform/Observation.h"

#include <utility>

namespace platform {

Observation::Observation(std::function<void()> remove)
    : m_remove(std::move(remove))
{
}

Observation::Observation(Observation&& other) noexcept
    : m_remove(std::exchange(other.m_remove, nullptr))
{
}

Observation& Observation::operator=(Observation&& other) noexcept
{
    if (this != &other) {
        reset();
        m_remove = std::exchange(other.m_remove, nullptr);
    }
    return *this;
}

Observation::~Observation()
{
    reset();
}

void Observation::reset()
{
    if (const auto remove = std::exchange(m_remove, nullptr)) {
        remove();
    }
}

} // namespace platform
