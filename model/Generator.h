#pragma once

#include "model/BlockerTypes.h"

#include <string>
#include <string_view>

namespace qm {

// Identifiers of profiles and custom rules: lower-case hex of the leading bytes
// of a SHA-1 digest. New identifiers (10 digits) hash a random and time seed;
// the website-list rule of a profile (actions 3, 5, 7; 40 digits) hashes a seed
// fixed by the action and the profile, so every component derives the same one.
class Generator {
public:
    Generator() = delete;

    static std::string profileID();
    static std::string customRuleID();
    static std::string customRuleID(BlockerAction action, std::string_view blockerProfileID);

    // Digests once on the calling thread. The digest library sets itself up on
    // the first thread that digests and keeps that thread's state for the
    // process's life, which LeakSanitizer reports when it is a pool thread:
    // every main that digests calls this first, on the main thread.
    static void setUpDigest();
};

} // namespace qm
