#pragma once

#include "model/SWSharedData.h"
#include "platform/FailureRun.h"
#include "storage/StoreError.h"

#include <functional>
#include <mutex>
#include <string>

namespace qm {

class StoreFailureTeller;
class SWSharedDatabase;

// The hub's copy of the shared status record, and its writes of the record to
// the shared store. Every access takes the keeper's own lock; changes of the
// stored record run one at a time.
class SharedStatusKeeper {
public:
    // A record with its defaults; the store and the teller must outlive the keeper.
    SharedStatusKeeper(SWSharedDatabase& store, StoreFailureTeller& teller);
    SharedStatusKeeper(const SharedStatusKeeper&) = delete;
    SharedStatusKeeper& operator=(const SharedStatusKeeper&) = delete;

    // A copy of the record, every field included.
    SWSharedData sharedData() const;
    void setSharedData(const SWSharedData& sharedData);
    std::string activeProfileID() const;

    // The stored record; when the store holds none, the keeper's record is
    // put there first, so that later writes land.
    SWSharedData readStored();
    // Replaces the record with the stored one.
    void refresh();
    // Changes the keeper's record alone; nothing is written.
    void amend(const std::function<void(SWSharedData&)>& change);
    // Changes the stored record where it is stored, in one transaction of the
    // shared store: `change` gets the record as stored then, and only the
    // fields it changes are written, so that what the toolbar extension
    // wrote meanwhile stays. `change` runs while the store's write lock is
    // held, which the toolbar extension waits for: it changes the record
    // from the record alone, and what it needs of other stores is read
    // before. The keeper then holds the stored record. When the store holds
    // none, the keeper's record is put there first. A failure is logged and
    // returned, and the first of a run of failures is told to the person;
    // nothing is written and the keeper's record stays.
    [[nodiscard]] StoreResult modify(const std::function<void(SWSharedData&)>& change);

private:
    SWSharedDatabase& m_store;
    StoreFailureTeller& m_teller;
    mutable std::mutex m_mutex;
    SWSharedData m_sharedData;
    // Held across a whole modify(): the keeper's record follows the store's
    // changes in their order.
    std::mutex m_writeMutex;
    // A store that stays unwritable is told once, not at every refresh.
    platform::FailureRun m_writeFailures;
};

} // namespace qm
