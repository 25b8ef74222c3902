#pragma once

#include <string>

namespace platform {

// A new random (version 4) UUID in its 36-character form, in lower case:
// "3f2b9c1e-8d4a-4b7e-9a01-5c6d7e8f9a0b".
std::string randomUuidString();

} // namespace platform
