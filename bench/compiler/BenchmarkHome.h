#pragma once

namespace qmbench {

// Points QUILLMERE_HOME at a folder of the benchmark's own, removed at exit,
// and the bundle's helper and resource folders at the build's, unless set.
// Call it before the first store or file is used.
void ensureBenchmarkHome();

} // namespace qmbench
