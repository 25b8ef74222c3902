/*
 * Sets or removes one environment variable, and the destructor restores whatever state it had
 * before.
 */
#include "support/ScopedEnvironment.h"

#include <cstdlib>

namespace qmtest {
namespace {

void setOrRemove(const std::string& name, const std::optional<std::string>& value)
{
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

} // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name))
{
    // For a variable that was unset, m_previous stays empty, so the destructor removes the
    // variable rather than setting it to an empty string.
    if (const char* previous = std::getenv(m_name.c_str())) {
        m_previous = previous;
    }
    setOrRemove(m_name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    setOrRemove(m_name, m_previous);
}

} // namespace qmtest
