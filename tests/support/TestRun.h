#pragma once

namespace qmtest {

// Runs the tests selected on the command line, each in a home and a cloud
// folder of its own (QUILLMERE_HOME, QUILLMERE_CLOUD_DIR), as if it had the
// process to itself; what runs outside a test (a suite's set-up, the
// program's main) keeps the process's. The exit status is RUN_ALL_TESTS()'s,
// except for a run whose every test was skipped: that one ends with
// QM_TEST_SKIPPED_EXIT_CODE, which CTest reports as skipped.
int runAllTests();

} // namespace qmtest
