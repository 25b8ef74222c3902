#pragma once

#include "app/core/AppStateProvider.h"
#include "app/core/StoreSet.h"
#include "app/state/AppState.h"
#include "storage/SWCloudDatabase.h"
#include "storage/SWDataDatabase.h"
#include "storage/SWDataWrapper.h"
#include "storage/SWSearchDatabase.h"

#include <memory>

namespace qm {

// The state and the stores of the home in force when they are made, with
// their persistence front end: what a page works on without the
// application's hub (pictures, benchmarks, tests).
class EditorStores {
public:
    EditorStores();
    EditorStores(const EditorStores&) = delete;
    EditorStores& operator=(const EditorStores&) = delete;

    StoreSet stores() { return {*m_appState, m_data, m_search, m_wrapper}; }
    AppState& appState() const { return *m_appState; }
    SWDataDatabase& data() { return m_data; }
    SWSearchDatabase& search() { return m_search; }
    SWDataWrapper& wrapper() { return m_wrapper; }

private:
    std::unique_ptr<AppState> m_appState;
    SWDataDatabase m_data;
    SWSearchDatabase m_search;
    SWCloudDatabase m_cloud;
    AppStateProvider m_stateProvider{*m_appState};
    SWDataWrapper m_wrapper{m_stateProvider, m_data, m_cloud, m_search};
};

} // namespace qm
