/*
 * Returns three fixed samples: two with empty user info that differ only in an empty second text,
 * and one with non-ASCII text and a dictionary holding a boolean, an integer, a mixed array and
 * two data bytes.
 */
#include "support/DistributedNotificationSamples.h"

namespace qm::test {

std::vector<platform::DistributedNotification> distributedNotificationSamples()
{
    using platform::PlistArray;
    using platform::PlistData;
    using platform::PlistDictionary;
    return {
        {"extensionUpdate", "QuillmereExtension", {}},
        {"extensionUpdate", "", {}},
        {"syncPending", "Ünïcode ✓",
         PlistDictionary{{"fetch", true},
                         {"count", 3},
                         {"items", PlistArray{"a", 1.5}},
                         {"data", PlistData{0, 255}}}},
    };
}

} // namespace qm::test
