#pragma once

#include <string>

namespace qmtest {

// Runs this test program again with only the given test, disabled ones
// included, in this process's environment; whether it passed. The test is a
// DISABLED_ one that runs only this way.
bool runTestInChildProcess(const std::string& test);

} // namespace qmtest
