/*
 * Checks that appActive() is true exactly when any of the three flags set through setAppActive,
 * setCrListActive and setCrAdd is on, and that clearing one flag keeps activity another flag still
 * holds.
 */
#include "app/state/InterfaceState.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(InterfaceStateTest, TheSidebarTheRuleListAndTheRuleFormEachKeepTheWindowsBusy)
{
    qm::InterfaceState state;
    const struct {
        bool sidebar;
        bool list;
        bool form;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false},
                 {false, false, true},  {true, true, false},  {true, false, true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.sidebar) + std::to_string(test.list) +
                     std::to_string(test.form));
        state.setAppActive(test.sidebar);
        state.setCrListActive(test.list);
        state.setCrAdd(test.form);
        // The same state object serves every case, so each case writes all three flags before the
        // check; e.g. {false, true, false} must still read active.
        EXPECT_EQ(state.appActive(), test.sidebar || test.list || test.form);
    }
    // Closing the form leaves the sidebar's operation busy.
    state.setAppActive(true);
    state.setCrAdd(true);
    state.setCrAdd(false);
    EXPECT_TRUE(state.appActive());
}

} // namespace
