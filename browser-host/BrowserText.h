#pragma once

#include <string>
#include <string_view>

namespace qm {

// The browser's name: its window's title and, in the interface language, the
// application's name that screen readers read.
inline constexpr const char* kBrowserName = "Quillmere Browser";

// The words of the browser window and of the extension settings windows in
// the interface language, chosen as Quillmere's own windows choose it (the
// first preferred language): Arabic for "ar", else the English text itself,
// which is the key. A text the table does not hold stays English.
std::string browserText(std::string_view english);

// Whether the interface language reads right to left (Arabic).
bool browserTextIsRightToLeft();

} // namespace qm
