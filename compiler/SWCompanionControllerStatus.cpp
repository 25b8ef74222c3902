/*
 * Builds the companion's errors and loads and changes the shared status that the application and
 * extension read. The constructors read the shared data once and open the profile database of its
 * active profile. Status, profile and reload changes each go through changeSharedData, and the
 * stored result becomes the new local copy. After a status or profile change, a distributed
 * notification tells the extension to update. Requests made without shared data fail with
 * noSharedStatus.
 */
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
    // If the group defaults cannot be opened, no blocking status is written.
    if (auto defaults = GroupDefaults::open()) {
        defaults->setBlockingStatus(blocking ? BlockingStatus::on : BlockingStatus::off);
    }
}

} // namespace

platform::Error companionError(CompanionError error)
{
    switch (error) {
    case CompanionError::noSharedStatus:
        // The error's code is the enum's raw value, under the companion error domain.
        return {std::string(kCompanionErrorDomain), static_cast<long>(error),
                "There is no shared status."};
    case CompanionError::notStored:
        return {std::string(kCompanionErrorDomain), static_cast<long>(error),
                "The shared status could not be stored."};
    }
    // Reached only for values outside the listed cases.
    return {std::string(kCompanionErrorDomain), static_cast<long>(error), "Unknown failure."};
}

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
    // Without shared data no profile database is opened, and m_activeDatabase stays empty.
    m_sharedData = m_sharedDatabase.getSharedData();
    if (m_sharedData) {
        m_activeDatabase = std::make_unique<SWProfileDatabase>(m_sharedData->activeProfileID());
        SWGlobals::log().debug("Shared: " + m_sharedData->description());
    }
}

// Reopens the database for the active profile in m_sharedData. activateProfile changes that ID but
// leaves m_activeDatabase on the previous profile until this runs.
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
        completionHandler(companionError(CompanionError::noSharedStatus));
        return;
    }
    auto changed = m_sharedDatabase.changeSharedData(
        [](SWSharedData& stored) { stored.setStatus(stored.status() == 1 ? 0 : 1); });
    if (!changed.result) {
        completionHandler(companionError(CompanionError::notStored));
        return;
    }
    // The local copy is replaced only after the store succeeds, so a failure leaves it as it was.
    m_sharedData = std::move(changed.sharedData);
    const std::int64_t status = m_sharedData->status();
    postExtensionUpdate();
    log.debug("Shared: " + std::to_string(status));
    // Written after the notification: the group defaults read blocking on only when the new status
    // is 1.
    writeBlockingStatus(status == 1);
    completionHandler(std::nullopt);
}

void SWCompanionController::activateProfile(const std::string& blockerProfileID,
                                            Completion completionHandler)
{
    if (!m_sharedData) {
        completionHandler(companionError(CompanionError::noSharedStatus));
        return;
    }
    SWGlobals::log().debug("Activating profile ... " + blockerProfileID);
    auto changed = m_sharedDatabase.changeSharedData(
        [&](SWSharedData& stored) { stored.setActiveProfileID(blockerProfileID); });
    if (!changed.result) {
        completionHandler(companionError(CompanionError::notStored));
        return;
    }
    m_sharedData = std::move(changed.sharedData);
    postExtensionUpdate();
    completionHandler(std::nullopt);
}

SWCompanionController::ReloadRequest SWCompanionController::takeReloadRequest()
{
    // Most reads find no request: the store's write lock is taken only to clear one.
    m_sharedData = m_sharedDatabase.getSharedData();
    if (!m_sharedData || m_sharedData->reload() != 1) {
        return ReloadRequest::none;
    }
    // Set inside the locked change, so it reflects the stored value at the moment of clearing, not
    // the first read.
    bool standing = false;
    auto changed = m_sharedDatabase.changeSharedData([&standing](SWSharedData& stored) {
        standing = stored.reload() == 1;
        stored.setReload(0);
    });
    if (!changed.result) {
        SWGlobals::log().error("The page-reload request could not be cleared: " +
                               changed.result.message());
        // The local copy keeps the first read, which still shows the request.
        return ReloadRequest::notCleared;
    }
    m_sharedData = std::move(changed.sharedData);
    // Another reader may have cleared it since the first read.
    return standing ? ReloadRequest::taken : ReloadRequest::none;
}

void SWCompanionController::postExtensionUpdate()
{
    m_notificationCenter.post(std::string(kExtensionUpdateNotification),
                              std::string(kExtensionUpdateObject));
}

} // namespace qm
