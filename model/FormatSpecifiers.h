#pragma once

#include "model/BlockerTypes.h"
#include "platform/Description.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// What printf-style specifiers print, independent of the process locale.

// "%f": the value with six decimals ("1617181920.750000").
using platform::formatDouble;

// "%@" of an optional text: the text, or "(null)" when absent.
std::string formatObject(const OptString& text);

// Puts `value` in place of the first `specifier` ("%ld", "%@") of a
// format; a format without it stays.
void replaceFirst(std::string& format, std::string_view specifier, std::string_view value);

// The names an alert lists: the first ten joined by ", ", ending in ", …"
// when more were left out.
std::string namesList(const std::vector<std::string>& names);

} // namespace qm
