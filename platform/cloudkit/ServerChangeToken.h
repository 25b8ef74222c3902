#pragma once

#include <cstdint>
#include <vector>

namespace platform::ck {

// Where a change fetch left off. Opaque to the client, which keeps its bytes
// (in its own state) and hands them back to the next fetch.
struct ServerChangeToken {
    std::vector<std::uint8_t> data;

    friend bool operator==(const ServerChangeToken&, const ServerChangeToken&) = default;
};

} // namespace platform::ck
