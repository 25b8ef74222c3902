/*
 * Checks that an error's description joins its domain, numeric code and quoted message into one
 * line.
 */
#include "platform/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorTest, DescriptionNamesDomainCodeAndMessage)
{
    const platform::Error error{"SomeDomain", 4, "It broke."};
    EXPECT_EQ(error.description(), "Error Domain=SomeDomain Code=4 \"It broke.\"");
}

} // namespace
