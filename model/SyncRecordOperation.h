#pragma once

#include <cstdint>

namespace qm {

// What a sync journal record asks of the cloud. The journal and the sync
// engine carry the bare integer; other values pass through unchanged.
enum class SyncRecordOperation : std::int64_t {
    // The cloud must hold the item as carried.
    save = 1,
    // The cloud must delete the item ("delete").
    delete_ = 2,
};

} // namespace qm
