#pragma once

#include <string>
#include <string_view>

namespace platform {

// Any script to Latin, then without combining marks and diacritics
// ("Any-Latin; NFD; [:Mn:] Remove; NFC"): the form search text is kept in.
// ASCII text comes back as it is, without the transform. Each thread has its
// own transliterator.
std::string plainLatin(std::string_view text);

} // namespace platform
