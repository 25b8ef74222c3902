// Binary property lists come from files, the pasteboard and other processes:
// any bytes must decode or be refused without a crash, quickly and in memory
// in proportion to their size, and whatever decodes must encode to a list
// that decodes to an equal value (values, not bytes: the writer's bytes are
// not always the same for one value).

#include "platform/PlistValue.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = platform::PlistValue::fromBinary(std::span(data, size));
    if (!value) {
        return 0;
    }
    // A decoded string need not be one the writer takes (not UTF-8).
    const auto encoded = value->toBinary();
    if (!encoded) {
        return 0;
    }
    const auto again = platform::PlistValue::fromBinary(*encoded);
    const bool holdsNaN = !(*value == *value);
    if (!again || (!holdsNaN && *again != *value)) {
        std::abort();
    }
    return 0;
}
