// Replies come from extension processes: any bytes must decode or be refused,
// and whatever decodes must encode back to the same bytes.

#include "platform/ExtensionWire.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto items = platform::decodeExtensionReply(bytes)) {
        if (platform::encodeExtensionReply(*items) != bytes) {
            std::abort();
        }
    }
    return 0;
}
