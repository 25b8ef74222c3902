/*
 * Implements the shared test helpers: the group's defaults and profiles folder, lazy creation of
 * the rule controller in FreshServices, and writing the saved state of an earlier build for
 * HomeTest.
 */
#include "AppCoreTestSupport.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "storage/ProfileRuleListFile.h"

#include <filesystem>

namespace qmtest {

platform::UserDefaults groupDefaults()
{
    // The result of suiteNamed is dereferenced without a check, so the group suite must exist.
    return *platform::UserDefaults::suiteNamed(platform::Bundle::kGroupIdentifier);
}

std::filesystem::path profilesFolder()
{
    return *platform::groupContainer(platform::Bundle::kGroupIdentifier) / qm::kProfilesFolderName;
}

qm::RuleController& FreshServices::ruleController()
{
    // Built on first call only; the settings provider is kept in m_ruleSettings because the
    // controller receives it as a reference, and the reloader and wait are read here, so
    // useReloader must come before this call.
    if (!m_ruleController) {
        m_ruleSettings = std::make_unique<qm::AppStateProvider>(appState());
        m_ruleController = std::make_unique<qm::RuleController>(
            dataDatabase(), made(m_rules), *m_ruleSettings, m_reloader, m_reloadWaitSeconds);
    }
    return *m_ruleController;
}

void FreshServices::useReloader(qm::RuleController::BlockerReloader reloader,
                                double reloadWaitSeconds)
{
    m_reloader = std::move(reloader);
    m_reloadWaitSeconds = reloadWaitSeconds;
}

void HomeTest::leaveStateOfBuild(const std::string& build,
                                 const std::function<void(qm::AppStateData&)>& change)
{
    auto data = qm::AppStateData::defaults();
    data.build = build;
    if (change) {
        change(data);
    }
    // Parent folders are created so saveData can write, and resetting the shared instance makes
    // the next sharedInstance() read this file.
    std::filesystem::create_directories(qm::AppState::stateFilePath().parent_path());
    qm::AppState(qm::AppState::stateFilePath(), std::move(data)).saveData();
    qm::AppState::resetSharedInstance();
}

} // namespace qmtest
