#pragma once

#include <filesystem>

namespace qmbench {

// A temporary QUILLMERE_HOME of the benchmark's own, removed with the object;
// the bundle's helper and resource folders point at the build's, unless set.
class BenchmarkHome {
public:
    BenchmarkHome();
    ~BenchmarkHome();
    BenchmarkHome(const BenchmarkHome&) = delete;
    BenchmarkHome& operator=(const BenchmarkHome&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// One home for the whole run, removed at exit. Call it before the first store
// or file is used.
void ensureBenchmarkHome();

} // namespace qmbench
