#pragma once

#include "model/BlockerTypes.h"

#include <string_view>

namespace qm {

// Parts of a URL text. The text is first converted by the IDNA host-name
// converter, then parsed by RFC 3986; nothing when it does not parse or lacks
// the part. A bare "example.com" parses as a path and has no host.
OptString hostFromURL(std::string_view url);
OptString schemeFromURL(std::string_view url);
// "scheme://host"; nothing when either part is missing.
OptString schemeAndHostFromURL(std::string_view url);

} // namespace qm
