#pragma once

#include "app/state/AppState.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace qmtest {

// Each test gets a fresh home, so the shared application state starts anew
// in a folder of its own.
class FreshAppState : public testing::Test {
protected:
    FreshAppState() { qm::AppState::resetSharedInstance(); }
    ~FreshAppState() override { qm::AppState::resetSharedInstance(); }

    // The state as it is saved on disk.
    static qm::AppStateData savedState()
    {
        return qm::AppState::open(qm::AppState::stateFilePath())->snapshot();
    }

    // Profile identifier -> selected custom rule, as saved.
    static platform::PlistDictionary savedCustomRuleSelection()
    {
        return savedState().customRuleSelection();
    }

private:
    ScopedHome m_home;
};

} // namespace qmtest
