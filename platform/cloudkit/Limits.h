#pragma once

#include <cstdint>

namespace platform::ck {

// The cloud's limits, adjustable for tests (qm-cloud limits, quota).
struct Limits {
    // Records saved and deleted by one request.
    std::int64_t maxItemsPerRequest = 400;
    std::int64_t maxRequestBytes = 2 * 1024 * 1024;
    std::int64_t maxRecordBytes = 1024 * 1024;
    // A user's quota until one is set for the user.
    std::int64_t defaultQuotaBytes = std::int64_t{1} << 30;

    friend bool operator==(const Limits&, const Limits&) = default;
};

} // namespace platform::ck
