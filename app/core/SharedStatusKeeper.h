#pragma once

#include "model/SWSharedData.h"

#include <functional>
#include <mutex>
#include <string>

namespace qm {

class SWSharedDatabase;

// The hub's copy of the shared status record, and its writes of the record to
// the shared store. Every access takes the keeper's own lock; changes of the
// stored record are read-change-write, one at a time.
class SharedStatusKeeper {
public:
    // A record with its defaults; the store must outlive the keeper.
    explicit SharedStatusKeeper(SWSharedDatabase& store);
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
    // Re-reads the stored record, changes it, writes it back and keeps it.
    void modify(const std::function<void(SWSharedData&)>& change);

private:
    SWSharedDatabase& m_store;
    mutable std::mutex m_mutex;
    SWSharedData m_sharedData;
    // Held across a whole modify(): no change is lost to another.
    std::mutex m_writeMutex;
};

} // namespace qm
