// Datagrams come from any local process of the user: any bytes must decode or
// be refused without a crash, and whatever decodes and encodes again must
// decode to an equal notification (values, not bytes: the user info's writer
// may lay it out otherwise).

#include "platform/DistributedNotification.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto notification = platform::decodeDistributedNotification(std::span(data, size));
    if (!notification) {
        return 0;
    }
    // The user info may hold text the writer refuses, or lay out larger.
    const auto encoded = platform::encodeDistributedNotification(*notification);
    if (!encoded) {
        return 0;
    }
    const auto again = platform::decodeDistributedNotification(*encoded);
    const bool holdsNaN = !(notification->userInfo == notification->userInfo);
    if (!again || (!holdsNaN && *again != *notification)) {
        std::abort();
    }
    return 0;
}
