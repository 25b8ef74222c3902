#pragma once

#include <string>

namespace platform {

// An error handed to a completion: the domain that raised it, a code that is
// meaningful within that domain, and a message for people and logs.
struct Error {
    std::string domain;
    long code = 0;
    std::string message;

    // "Error Domain=<domain> Code=<code> "<message>"", the form logs print.
    std::string description() const;

    bool operator==(const Error&) const = default;
};

// The system's text for an errno value.
std::string errorText(int error);

} // namespace platform
