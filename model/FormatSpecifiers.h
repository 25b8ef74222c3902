#pragma once

#include "model/BlockerTypes.h"
#include "platform/Description.h"

#include <string>

namespace qm {

// What printf-style specifiers print, independent of the process locale.

// "%f": the value with six decimals ("1617181920.750000").
using platform::formatDouble;

// "%@" of an optional text: the text, or "(null)" when absent.
std::string formatObject(const OptString& text);

} // namespace qm
