// The environment a service starts with.

#include "platform/xpc/ServiceLaunch.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Environment = std::vector<std::string>;

// Each case feeds a parent environment to serviceEnvironment and expects the child's entries in
// order. A missing GLIBC_TUNABLES is appended at the end. Other tunables get the hugetlb tunable
// added after a ':'. An empty value is filled. A value that already sets hugetlb is kept, even
// when it is 0.
TEST(ServiceEnvironmentTest, TheServiceHeapGetsHugePagesUnlessTheTunableIsSet)
{
    const struct {
        const char* what;
        std::vector<const char*> parent;
        Environment expected;
    } cases[] = {
        {"no tunables",
         {"HOME=/h", "PATH=/bin"},
         {"HOME=/h", "PATH=/bin", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}},
        {"other tunables",
         {"GLIBC_TUNABLES=glibc.malloc.arena_max=1", "HOME=/h"},
         {"GLIBC_TUNABLES=glibc.malloc.arena_max=1:glibc.malloc.hugetlb=1", "HOME=/h"}},
        {"empty tunables", {"GLIBC_TUNABLES="}, {"GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}},
        {"huge pages set by the user",
         {"GLIBC_TUNABLES=glibc.malloc.hugetlb=0", "HOME=/h"},
         {"GLIBC_TUNABLES=glibc.malloc.hugetlb=0", "HOME=/h"}},
        // Only the variable itself counts, not one whose name ends like it.
        {"a variable named like it",
         {"MY_GLIBC_TUNABLES=x"},
         {"MY_GLIBC_TUNABLES=x", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}},
    };
    for (const auto& c : cases) {
        // The copy gets the terminating nullptr, since the parent is passed in the null-terminated
        // form the environment takes. The case table holds only the entries.
        auto parent = c.parent;
        parent.push_back(nullptr);
        EXPECT_EQ(platform::xpc::serviceEnvironment(parent.data()), c.expected) << c.what;
    }
}

} // namespace
