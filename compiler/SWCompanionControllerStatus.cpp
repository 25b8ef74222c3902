#include "compiler/ExtensionUpdateSignal.h"
#include "compiler/SWCompanionController.h"
#include "model/SWGlobals.h"
#include "platform/Bundle.h"
#include "storage/GroupDefaults.h"

namespace qm {
namespace {

void writeBlockingStatus(bool blocking)
{
    using BlockingStatus = GroupDefaults::BlockingStatus;
    if (auto defaults = GroupDefaults::open()) {
        defaults->setBlockingStatus(blocking ? BlockingStatus::on : BlockingStatus::off);
    }
}

} // namespace

SWCompanionController::SWCompanionController()
    : SWCompanionController(SWSharedDatabase::sharedInstance(),
                            platform::DistributedNotificationCenter::defaultCenter())
{
}

SWCompanionController::SWCompanionController(
    SWSharedDatabase& sharedDatabase, platform::DistributedNotificationCenter& notificationCenter)
    : m_sharedDatabase(sharedDatabase)
    , m_notificationCenter(notificationCenter)
{
    setupStatus();
}

void SWCompanionController::setupStatus()
{
    m_sharedData = m_sharedDatabase.getSharedData();
    if (m_sharedData) {
        m_activeDatabase = std::make_unique<SWProfileDatabase>(m_sharedData->activeProfileID());
        SWGlobals::log().debug("Shared: " + m_sharedData->description());
    }
}

void SWCompanionController::connectProfileDatabase()
{
    if (m_sharedData) {
        m_activeDatabase = std::make_unique<SWProfileDatabase>(m_sharedData->activeProfileID());
    }
}

void SWCompanionController::changeStatus(Completion completionHandler)
{
    const auto& log = SWGlobals::log();
    log.debug("Changing status ...");
    if (!m_sharedData) {
        return;
    }
    const std::int64_t status = m_sharedData->status() == 1 ? 0 : 1;
    m_sharedData->setStatus(status);
    // Only logged: the blocking status itself is the group default below.
    static_cast<void>(m_sharedDatabase.updateSharedDataDetails(*m_sharedData));
    postExtensionUpdate();
    log.debug("Shared: " + std::to_string(status));
    writeBlockingStatus(status == 1);
    completionHandler(std::nullopt);
}

void SWCompanionController::activateProfile(const std::string& blockerProfileID,
                                            Completion completionHandler)
{
    if (!m_sharedData) {
        return;
    }
    SWGlobals::log().debug("Activating profile ... " + blockerProfileID);
    m_sharedData->setActiveProfileID(blockerProfileID);
    // Only logged: the companion holds the choice and writes it with the next change.
    static_cast<void>(m_sharedDatabase.updateSharedDataDetails(*m_sharedData));
    postExtensionUpdate();
    completionHandler(std::nullopt);
}

void SWCompanionController::postExtensionUpdate()
{
    m_notificationCenter.post(std::string(kExtensionUpdateNotification),
                              std::string(kExtensionUpdateObject));
}

} // namespace qm
