#pragma once

#include "platform/ExtensionItem.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Between the browser and an extension process. The browser runs the
// extension's executable with the one argument kExtensionRequestArgument; the
// extension answers by writing the encoded reply to its standard output and
// exiting. Reply, integers big-endian:
//   "QMXR"  u32 item count
//   per item:        u32 attachment count
//   per attachment:  u64 byte count, the bytes
// Nothing follows. An extension that ends without a whole reply has failed.
inline constexpr std::string_view kExtensionRequestArgument = "--begin-request";

std::string encodeExtensionReply(const std::vector<ExtensionItem>& items);

// None when the bytes are not exactly one whole reply.
std::optional<std::vector<ExtensionItem>> decodeExtensionReply(std::string_view bytes);

} // namespace platform
