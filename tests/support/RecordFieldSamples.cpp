/*
 * Builds one fixed set of record fields, with one key for each kind of value a field can hold.
 */
#include "support/RecordFieldSamples.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qm::test {

platform::ck::Record::Fields recordFieldSamples()
{
    using namespace platform::ck;
    // Negative zero, the int64 minimum and a quoted non-ASCII string make any loss of sign, range
    // or escaping visible in a round trip.
    return {
        {"text", std::string("a \"quoted\" \xe2\x82\xac")},
        {"int", std::int64_t{1}},
        {"double", 1.0},
        {"negativeZero", -0.0},
        {"min", std::numeric_limits<std::int64_t>::min()},
        {"tiny", 5e-324},
        {"reference", Reference{RecordID{"p1", "DataZone"}}},
        {"bytes", std::vector<std::uint8_t>{0, 1, 254, 255}},
        {"none", platform::CKNone{}},
    };
}

} // namespace qm::test
