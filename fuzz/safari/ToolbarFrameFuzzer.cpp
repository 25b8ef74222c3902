// Frames come from the other process of a toolbar connection: any bytes,
// split into lines, are checked or refused from either side, and what passes
// goes through the conversions its receiver makes.

#include "platform/safari/ToolbarProtocol.h"

#include <cstdint>
#include <string_view>

using namespace platform::toolbar_protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LineSplitter lines;
    lines.append(std::string_view(reinterpret_cast<const char*>(data), size));
    while (auto line = lines.next()) {
        for (const auto sender : {Sender::host, Sender::extension}) {
            const auto frame = checkFrame(*line, sender);
            if (!frame) {
                continue;
            }
            if (const auto userInfo = frame->find("userInfo"); userInfo != frame->end()) {
                jsonFromPlist(plistFromJson(*userInfo));
            }
            if (const auto rect = frame->find("rect"); rect != frame->end()) {
                rectangleFromJson(*rect);
            }
            encodeFrame(*frame);
        }
    }
    return 0;
}
