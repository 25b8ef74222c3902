/*
 * Saves a variable's prior value on construction and then sets or removes the variable. On
 * destruction it restores the prior value, or removes the variable if there was none. Copying is
 * deleted so the restore runs only once.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace qmtest {

// Sets (or, with no value, removes) one environment variable for its lifetime.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value)
        : m_name(std::move(name)) {
        // A variable set to an empty value still counts as present and is restored as such.
        if (const char* previous = std::getenv(m_name.c_str())) {
            m_previous = previous;
        }
        if (value) {
            setenv(m_name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    ~ScopedEnvironment() {
        if (m_previous) {
            setenv(m_name.c_str(), m_previous->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace qmtest
