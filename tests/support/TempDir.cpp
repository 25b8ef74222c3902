/*
 * Creates uniquely named temporary folders removed with their owner, and points QUILLMERE_HOME at
 * one for a scope, restoring or unsetting it afterwards.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qmtest {

TempDir::TempDir()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillmere-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the string's own buffer, which then holds the
    // created folder's path.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::filesystem::remove_all(m_path, ignored);
}

ScopedHome::ScopedHome()
{
    if (const char* previous = std::getenv("QUILLMERE_HOME")) {
        m_previous = previous;
        m_hadPrevious = true;
    }
    setenv("QUILLMERE_HOME", m_dir.path().c_str(), 1);
}

ScopedHome::~ScopedHome()
{
    if (m_hadPrevious) {
        setenv("QUILLMERE_HOME", m_previous.c_str(), 1);
    } else {
        unsetenv("QUILLMERE_HOME");
    }
}

} // namespace qmtest
