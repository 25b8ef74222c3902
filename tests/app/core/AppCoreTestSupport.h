#pragma once

#include "app/core/AppServices.h"
#include "app/state/AppState.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWSearchDatabase.h"
#include "storage/SWSharedDatabase.h"
#include "support/TempDir.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace qmtest {

// The state and stores of the current home, each made on first use like the
// process's own, but new for every object so that tests do not share them.
class FreshServices final : public qm::AppServices {
public:
    qm::AppState& appState() override { return qm::AppState::sharedInstance(); }
    qm::SWDataDatabase& dataDatabase() override { return made(m_data); }
    qm::SWSearchDatabase& searchDatabase() override { return made(m_search); }
    qm::SWCloudDatabase& cloudDatabase() override { return made(m_cloud); }
    qm::SWSharedDatabase& sharedDatabase() override { return made(m_shared); }

private:
    template <typename Store> static Store& made(std::unique_ptr<Store>& store)
    {
        if (!store) {
            store = std::make_unique<Store>();
        }
        return *store;
    }

    std::unique_ptr<qm::SWDataDatabase> m_data;
    std::unique_ptr<qm::SWSearchDatabase> m_search;
    std::unique_ptr<qm::SWCloudDatabase> m_cloud;
    std::unique_ptr<qm::SWSharedDatabase> m_shared;
};

// A home of its own and a state that is read afresh from it.
class HomeTest : public testing::Test {
protected:
    HomeTest() { qm::AppState::resetSharedInstance(); }
    ~HomeTest() override { qm::AppState::resetSharedInstance(); }

    // Leaves the state of an earlier run of build `build` on disk, changed by
    // `change`; the next sharedInstance() reads it as an upgraded run.
    static void leaveStateOfBuild(const std::string& build,
                                  const std::function<void(qm::AppStateData&)>& change = {});

private:
    ScopedHome m_home;
};

} // namespace qmtest
