/*
 * Keeps a locked in-memory copy of the shared status record and keeps it in step with the shared
 * store. readStored and refresh pull the stored record into it, and amend edits the copy alone.
 * modify runs one store transaction under m_writeMutex, then takes the record the store hands
 * back. Its failures feed m_writeFailures, so that a run of them reaches the teller once.
 */
#include "app/core/SharedStatusKeeper.h"

#include "app/core/StoreCommands.h"
#include "platform/Log.h"
#include "storage/SWSharedDatabase.h"

namespace qm {

SharedStatusKeeper::SharedStatusKeeper(SWSharedDatabase& store, StoreFailureTeller& teller)
    : m_store(store)
    , m_teller(teller)
{
}

SWSharedData SharedStatusKeeper::sharedData() const
{
    std::lock_guard lock(m_mutex);
    return m_sharedData.fullCopy();
}

void SharedStatusKeeper::setSharedData(const SWSharedData& sharedData)
{
    std::lock_guard lock(m_mutex);
    m_sharedData = sharedData.fullCopy();
}

std::string SharedStatusKeeper::activeProfileID() const
{
    std::lock_guard lock(m_mutex);
    return m_sharedData.activeProfileID();
}

SWSharedData SharedStatusKeeper::readStored()
{
    if (auto stored = m_store.getSharedData()) {
        return std::move(*stored);
    }
    // sharedData() takes m_mutex itself, so the store's calls in readStored run with no lock of
    // the keeper held.
    auto sharedData = this->sharedData();
    // Only logged: the keeper's record serves until the store takes one.
    static_cast<void>(m_store.addSharedDataDetails(sharedData));
    return sharedData;
}

void SharedStatusKeeper::refresh()
{
    setSharedData(readStored());
}

void SharedStatusKeeper::amend(const std::function<void(SWSharedData&)>& change)
{
    std::lock_guard lock(m_mutex);
    change(m_sharedData);
}

StoreResult SharedStatusKeeper::modify(const std::function<void(SWSharedData&)>& change)
{
    std::lock_guard writing(m_writeMutex);
    // The keeper's record goes along as the one to store first when the store holds none.
    // sharedData() takes m_mutex briefly while m_writeMutex is held.
    auto changed = m_store.changeSharedData(change, sharedData());
    if (!changed.result) {
        platform::generalLog().error("The shared status could not be stored: " +
                                     changed.result.message());
        if (m_writeFailures.failed()) {
            m_teller.tellStoreFailure(StoreFailure::write);
        }
        return std::move(changed.result);
    }
    m_writeFailures.succeeded();
    // This is still under m_writeMutex, so two modify calls take their stored records in the order
    // the store applied them.
    setSharedData(*changed.sharedData);
    return {};
}

} // namespace qm
