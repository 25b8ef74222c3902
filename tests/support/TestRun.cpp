#include "support/TestRun.h"

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace qmtest {

namespace {

// Gives each test fresh folders from its start to its end (after its
// fixture is gone).
class FreshFoldersPerTest final : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { m_folders.emplace(); }
    void OnTestEnd(const testing::TestInfo&) override { m_folders.reset(); }

private:
    struct Folders {
        Folders()
            : cloudVariable("QUILLMERE_CLOUD_DIR", cloud.path().string())
        {
        }

        ScopedHome home;
        TempDir cloud;
        ScopedEnvironment cloudVariable;
    };
    std::optional<Folders> m_folders;
};

} // namespace

int runAllTests()
{
    // GoogleTest owns its listeners.
    testing::UnitTest::GetInstance()->listeners().Append(
        std::make_unique<FreshFoldersPerTest>().release());
    const int status = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    const bool everyTestSkipped =
        run.skipped_test_count() > 0 && run.successful_test_count() == 0 &&
        run.failed_test_count() == 0 && !run.ad_hoc_test_result().Failed();
    return status == 0 && everyTestSkipped ? QM_TEST_SKIPPED_EXIT_CODE : status;
}

} // namespace qmtest
