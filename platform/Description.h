#pragma once

#include "platform/PlistValue.h"

#include <string>

namespace platform {

// What printf-style specifiers print for the platform's values, independent
// of the process locale.

// "%f": the value with six decimals ("1617181920.750000").
std::string formatDouble(double value);

// "%@" of a property-list value: a string as it is, a number as its text,
// and collections in the old-style property-list text that the platform's
// collections describe themselves with:
//   {
//       key = value;
//       "other key" =     (
//           1,
//           "-2.5"
//       );
//   }
// Dictionary keys in ascending order; nested collections indented by four
// blanks a level. Inside them a string or number stands bare when it is only ASCII
// letters and digits, else quoted, with \", \\, \n, \r, \t and \Uxxxx (per
// UTF-16 unit) for other characters outside printable ASCII. Booleans are 1
// and 0, doubles in their shortest exact form, data as <0a0b0c0d 0e>, null as
// (null).
std::string description(const PlistValue& value);

} // namespace platform
