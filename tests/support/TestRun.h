#pragma once

namespace qmtest {

// Runs the tests selected on the command line. The exit status is
// RUN_ALL_TESTS()'s, except for a run whose every test was skipped: that one
// ends with QM_TEST_SKIPPED_EXIT_CODE, which CTest reports as skipped.
int runAllTests();

} // namespace qmtest
