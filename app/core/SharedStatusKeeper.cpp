#include "app/core/SharedStatusKeeper.h"

#include "storage/SWSharedDatabase.h"

namespace qm {
namespace {

// Every field of the record; copy() leaves two of them at their defaults.
SWSharedData fullCopy(const SWSharedData& sharedData)
{
    auto copy = sharedData.copy();
    copy.setDomainStatus(sharedData.domainStatus());
    copy.setReload(sharedData.reload());
    return copy;
}

} // namespace

SharedStatusKeeper::SharedStatusKeeper(SWSharedDatabase& store)
    : m_store(store)
{
}

SWSharedData SharedStatusKeeper::sharedData() const
{
    std::lock_guard lock(m_mutex);
    return fullCopy(m_sharedData);
}

void SharedStatusKeeper::setSharedData(const SWSharedData& sharedData)
{
    std::lock_guard lock(m_mutex);
    m_sharedData = fullCopy(sharedData);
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

void SharedStatusKeeper::modify(const std::function<void(SWSharedData&)>& change)
{
    std::lock_guard writing(m_writeMutex);
    auto sharedData = readStored();
    change(sharedData);
    // Only logged: the keeper holds the change and the next write carries it.
    static_cast<void>(m_store.updateSharedDataDetails(sharedData));
    setSharedData(sharedData);
}

} // namespace qm
