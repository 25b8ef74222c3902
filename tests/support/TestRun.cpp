/*
 * Runs the selected tests and maps a run in which every test was skipped to the skip exit code.
 */
#include "support/TestRun.h"

#include <gtest/gtest.h>

namespace qmtest {

int runAllTests()
{
    const int status = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    // The ad hoc result holds failures raised outside any test, so these also count against
    // calling the run skipped.
    const bool everyTestSkipped =
        run.skipped_test_count() > 0 && run.successful_test_count() == 0 &&
        run.failed_test_count() == 0 && !run.ad_hoc_test_result().Failed();
    return status == 0 && everyTestSkipped ? QM_TEST_SKIPPED_EXIT_CODE : status;
}

} // namespace qmtest
