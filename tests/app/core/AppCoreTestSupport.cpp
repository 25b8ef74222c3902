#include "AppCoreTestSupport.h"

#include <filesystem>

namespace qmtest {

qm::RuleController& FreshServices::ruleController()
{
    if (!m_ruleController) {
        m_ruleSettings = std::make_unique<qm::AppStateProvider>(appState());
        m_ruleController = std::make_unique<qm::RuleController>(dataDatabase(), made(m_rules),
                                                                *m_ruleSettings, m_reloader);
    }
    return *m_ruleController;
}

void HomeTest::leaveStateOfBuild(const std::string& build,
                                 const std::function<void(qm::AppStateData&)>& change)
{
    auto data = qm::AppStateData::defaults();
    data.build = build;
    if (change) {
        change(data);
    }
    std::filesystem::create_directories(qm::AppState::stateFilePath().parent_path());
    qm::AppState(qm::AppState::stateFilePath(), std::move(data)).saveData();
    qm::AppState::resetSharedInstance();
}

} // namespace qmtest
