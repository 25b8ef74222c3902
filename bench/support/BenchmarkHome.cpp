/*
 * Makes a uniquely named temporary home, exports it as QUILLMERE_HOME and removes its whole tree
 * on destruction; ensureBenchmarkHome keeps one such object for the whole process.
 */
#include "BenchmarkHome.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace qmbench {

BenchmarkHome::BenchmarkHome()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillmere-bench-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX suffix in place, so pattern then holds the path of the folder it
    // created.
    if (!mkdtemp(pattern.data())) {
        std::abort();
    }
    m_path = pattern;
    setenv("QUILLMERE_HOME", pattern.c_str(), 1);
    setenv("QUILLMERE_LIBEXEC", QM_BUNDLE_LIBEXEC_DIR, 0);
    setenv("QUILLMERE_RESOURCES", QM_BUNDLE_RESOURCES_DIR, 0);
}

BenchmarkHome::~BenchmarkHome()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void ensureBenchmarkHome()
{
    static const BenchmarkHome home;
}

} // namespace qmbench
