// Stored record fields come from the cloud: any text must decode or be
// refused without a crash, and whatever decodes must encode to text that
// decodes to the same fields.

#include "platform/cloudkit/RecordFieldCodec.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto fields = platform::ck::decodeRecordFields(text);
    if (!fields) {
        return 0;
    }
    const auto encoded = platform::ck::encodeRecordFields(*fields);
    if (!encoded || platform::ck::decodeRecordFields(*encoded) != fields) {
        std::abort();
    }
    return 0;
}
