/*
 * Checks how qm::classifyAndRaiseFlags and qm::classifyUploadAndRaiseFlags turn an error into a
 * CloudError class, and which of the two failure flags they raise in the CloudFailureFlags passed
 * by reference. Errors are built from raw numeric codes. One table drives both the test that
 * starts from cleared flags and the one that starts from set flags, so every row also shows that
 * classification only raises flags and never lowers them. Partial failures are built by adding
 * item and zone errors to an error of code 2. They show that the general classifier ignores those
 * inner errors, while the upload classifier ranks its items' codes.
 */
#include "app/sync/CloudError.h"

#include <gtest/gtest.h>

namespace {

using platform::ck::Error;
using platform::ck::ErrorCode;
using qm::CloudError;
using qm::CloudFailureFlags;

// One row of the table: the raw code, the class expected back, and the two flags expected after
// classifying from default-constructed flags.
struct ErrorCase {
    long code;
    CloudError cloudError;
    bool serverFailure;
    bool networkFailure;
};

// From cleared flags: the class and the flags set afterwards.
const ErrorCase kCases[] = {
    {2, CloudError::CloudErrorConflict, false, false},
    {1, CloudError::CloudErrorServerFailure, true, false},
    {15, CloudError::CloudErrorServerFailure, true, false},
    {12, CloudError::CloudErrorServerFailure, true, false},
    {10, CloudError::CloudErrorServerFailure, true, false},
    {7, CloudError::CloudErrorRateLimit, false, false},
    {23, CloudError::CloudErrorRateLimit, true, false},
    {6, CloudError::CloudErrorRateLimit, true, false},
    {3, CloudError::CloudErrorNetworkFailure, false, true},
    {4, CloudError::CloudErrorNetworkFailure, false, true},
    {25, CloudError::CloudErrorQuotaLimit, false, false},
    {21, CloudError::CloudErrorTokenExpired, false, false},
    {28, CloudError::CloudErrorUserDeletedZone, false, false},
    // A zone gone from the server: the pass makes it again.
    {26, CloudError::CloudErrorZoneNotFound, false, false},
    // A whole request over the limits: the pass halves its batch instead of
    // sending the same one again.
    {27, CloudError::CloudErrorLimitExceeded, false, false},
    {14, CloudError::CloudErrorOther, false, false},
    {22, CloudError::CloudErrorOther, false, false},
    {99, CloudError::CloudErrorOther, false, false},
    {0, CloudError::CloudErrorOther, false, false},
};

// The long is cast to ErrorCode without any check, so codes such as 99 and 0 reach the classifier
// as given; the table expects them to come back as CloudErrorOther.
Error errorOf(long code)
{
    return Error::make(static_cast<ErrorCode>(code));
}

TEST(CloudErrorTest, EachCodeHasItsClassAndRaisesItsFlags)
{
    for (const auto& c : kCases) {
        // Fresh flags for each row, so a flag raised by one code cannot show up in the next row's
        // expectations.
        CloudFailureFlags flags;
        // Streaming the code labels any failing expectation with the row it came from.
        EXPECT_EQ(qm::classifyAndRaiseFlags(errorOf(c.code), flags), c.cloudError) << c.code;
        EXPECT_EQ(flags.serverFailure, c.serverFailure) << c.code;
        EXPECT_EQ(flags.networkFailure, c.networkFailure) << c.code;
    }
}

TEST(CloudErrorTest, FlagsAreNeverCleared)
{
    for (const auto& c : kCases) {
        // Both flags start raised, so rows that raise nothing, such as code 2, must still leave
        // both set.
        CloudFailureFlags flags;
        flags.serverFailure = true;
        flags.networkFailure = true;
        EXPECT_EQ(qm::classifyAndRaiseFlags(errorOf(c.code), flags), c.cloudError) << c.code;
        EXPECT_TRUE(flags.serverFailure) << c.code;
        EXPECT_TRUE(flags.networkFailure) << c.code;
    }
    // The network failure keeps the server flag; calling twice keeps it set.
    CloudFailureFlags flags;
    // Two server failures in a row leave the flag set, and the network failure that follows adds
    // its own flag without resetting the server one.
    qm::classifyAndRaiseFlags(errorOf(1), flags);
    qm::classifyAndRaiseFlags(errorOf(1), flags);
    qm::classifyAndRaiseFlags(errorOf(3), flags);
    EXPECT_TRUE(flags.serverFailure);
    EXPECT_TRUE(flags.networkFailure);
}

TEST(CloudErrorTest, OnlyTheOperationsCodeCounts)
{
    // A partial failure is a conflict whatever its items hold; the items'
    // own errors are handled one by one.
    auto partial = errorOf(2);
    partial.partialErrorsByItemID.push_back({{"r1", "DataZone"}, errorOf(27)});
    partial.partialErrorsByZoneID.push_back({{"DataZone"}, errorOf(3)});
    CloudFailureFlags flags;
    EXPECT_EQ(qm::classifyAndRaiseFlags(partial, flags), CloudError::CloudErrorConflict);
    EXPECT_FALSE(flags.networkFailure);
}

// Read together, the rows give a ranking that does not depend on list order. An item of code 14
// keeps the whole error a conflict, even beside 28. Otherwise 28 outranks 26, 26 outranks 25, and
// 25 outranks 27. Items of other codes only, such as 22 and 11, leave it a conflict. For example,
// {27, 25, 26, 22} has no 14 and no 28, so 26 wins and the result is CloudErrorZoneNotFound.
TEST(CloudErrorTest, AnUploadsPartialFailureWithoutARejectedChangeTakesItsItemsClass)
{
    struct UploadCase {
        const char* name;
        std::vector<long> itemCodes;
        CloudError cloudError;
    };
    const UploadCase cases[] = {
        {"a changed server record", {22, 14, 28}, CloudError::CloudErrorConflict},
        {"zone deleted before quota and limits",
         {27, 25, 28, 22},
         CloudError::CloudErrorUserDeletedZone},
        {"a zone the user deleted before a missing one",
         {26, 28},
         CloudError::CloudErrorUserDeletedZone},
        {"a missing zone before quota and limits",
         {27, 25, 26, 22},
         CloudError::CloudErrorZoneNotFound},
        {"quota before limits", {27, 25}, CloudError::CloudErrorQuotaLimit},
        {"limits", {22, 27}, CloudError::CloudErrorLimitExceeded},
        {"items that another try may pass", {22, 11}, CloudError::CloudErrorConflict},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh error of code 2, so items from earlier rows never pile up.
        auto partial = errorOf(2);
        for (const long code : c.itemCodes) {
            // The record name "r" plus the code, such as "r27", keeps item IDs distinct within a
            // row; all items share one zone.
            partial.partialErrorsByItemID.push_back(
                {{"r" + std::to_string(code), "DataZone"}, errorOf(code)});
        }
        CloudFailureFlags flags;
        EXPECT_EQ(qm::classifyUploadAndRaiseFlags(partial, flags), c.cloudError);
    }
    // Any other error is classed as always, flags included.
    CloudFailureFlags flags;
    // An error that is not a partial failure goes through the same mapping as
    // classifyAndRaiseFlags: code 3 becomes a network failure and raises its flag.
    EXPECT_EQ(qm::classifyUploadAndRaiseFlags(errorOf(3), flags),
              CloudError::CloudErrorNetworkFailure);
    EXPECT_TRUE(flags.networkFailure);
}

} // namespace
