#pragma once

#include "storage/SWDatabase.h"

#include <future>
#include <thread>

namespace qmtest {

// Holds a store's queue (the search store's, the journal's) on a thread of
// its own from construction (it returns once held) until release() or
// destruction. A change that writes search rows or journal records after a
// commit of the profile store then stops between the two commits, where a
// test can look as a process started after a kill there would: a search
// store opened meanwhile must count as restored.
class SearchStoreHold {
public:
    explicit SearchStoreHold(qm::SWDatabase& store);
    ~SearchStoreHold();
    SearchStoreHold(const SearchStoreHold&) = delete;
    SearchStoreHold& operator=(const SearchStoreHold&) = delete;

    void release();

private:
    std::promise<void> m_release;
    std::thread m_holder;
    bool m_released = false;
};

} // namespace qmtest
