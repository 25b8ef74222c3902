// Messages come from other processes: any bytes must decode or be refused,
// and whatever decodes must encode back to the same bytes.

#include "platform/xpc/Message.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    std::vector<platform::FileDescriptor> descriptors;
    if (const auto message = platform::xpc::decodeMessage(bytes, descriptors)) {
        const auto encoded = platform::xpc::encodeMessage(*message);
        if (!encoded) {
            std::abort();
        }
        const auto joined = encoded->bytes();
        if (!std::equal(joined.begin(), joined.end(), bytes.begin(), bytes.end())) {
            std::abort();
        }
    }
    return 0;
}
