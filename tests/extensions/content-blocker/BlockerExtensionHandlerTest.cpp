/*
 * Checks which rule list the content blocker's request handler serves and what copy it keeps. Each
 * test sets group defaults (active profile ID, reload type, blocking status), a profile rule list
 * and a kept copy in a fresh ContentBlockerHome. It then calls request() and compares the single
 * attachment's bytes with the list it expects. The decision table fixes the choice between the
 * bundle's empty list, the active profile's list and the kept copy, and what the copy holds
 * afterwards. The other tests cover defaults the handler cannot use, the two-step reload,
 * replacing the copy, a copy folder that cannot be written, path-like profile IDs and a missing
 * empty-list resource.
 */
#include "extensions/content-blocker/BlockerExtensionHandler.h"

#include "ContentBlockerTestSupport.h"
#include "platform/ExtensionContext.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "support/HostilePlists.h"
#include "support/ScopedEnvironment.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::PlistValue;
using qm::BlockerExtensionHandler;
using qmtest::ContentBlockerHome;

// The two lists differ only in their url-filter, so comparing bytes shows which source was served.
constexpr const char* kProfileList =
    R"([{"action":{"type":"block"},"trigger":{"url-filter":"ads\\.example"}}])";
constexpr const char* kKeptCopy =
    R"([{"action":{"type":"block"},"trigger":{"url-filter":"older\\.example"}}])";

// Handles one request and returns the bytes of its answer, which must be
// exactly one item with exactly one attachment, completed before returning.
std::string request(BlockerExtensionHandler handler = BlockerExtensionHandler())
{
    // A new context for each call means the returned items come from this request alone.
    auto context = std::make_shared<platform::ExtensionContext>();
    handler.beginRequestWithExtensionContext(context);
    const auto items = context->returnedItems();
    // A missing or malformed answer records a non-fatal failure and returns an empty string
    // instead of calling front() on nothing. The caller's EXPECT_EQ then fails as well.
    if (!items || items->size() != 1 || items->front().attachments.size() != 1) {
        ADD_FAILURE() << "the request was not answered with one item of one attachment";
        return {};
    }
    return items->front().attachments.front().data();
}

class BlockerExtensionHandlerTest : public testing::Test {
protected:
    // Lives for the whole test, so the running program stays the content blocker, even across the
    // per-case homes made inside loops.
    ContentBlockerHome m_home;
};

TEST_F(BlockerExtensionHandlerTest, DecisionTable)
{
    // copyAfterwards reuses emptyList to mean no copy on disk, which the check below compares with
    // readTextFile's "<missing>".
    enum class Served { emptyList, profileList, keptCopy };
    struct Case {
        const char* name;
        std::optional<PlistValue> activeProfileID;
        std::optional<int> reloadType;
        std::optional<int> blockingStatus;
        bool profileListExists;
        bool keptCopyExists;
        Served served;
        Served copyAfterwards; // emptyList: no copy
    };
    // "blocking off" (status 2) and "first step of the reload" (type 1) serve the empty list even
    // though p1's list exists, and they leave the copy untouched. A missing reload type behaves
    // like 2. With a string profile ID whose list is gone, the empty list is served, not the copy.
    // The copy is served only when the ID is absent or is not a string, as with 42.
    const Case cases[] = {
        {"fresh install", {}, {}, {}, false, false, Served::emptyList, Served::emptyList},
        {"blocking off", "p1", 2, 2, true, true, Served::emptyList, Served::keptCopy},
        {"first step of the reload", "p1", 1, 0, true, true, Served::emptyList, Served::keptCopy},
        {"profile list", "p1", 2, 0, true, true, Served::profileList, Served::profileList},
        {"no reload type yet", "p1", {}, {}, true, false, Served::profileList, Served::profileList},
        {"blocking status 1", "p1", 2, 1, true, false, Served::profileList, Served::profileList},
        {"profile list deleted", "p1", 2, 0, false, true, Served::emptyList, Served::keptCopy},
        {"no profile, kept copy", {}, 2, 0, true, true, Served::keptCopy, Served::keptCopy},
        {"no profile, no copy", {}, 2, 0, true, false, Served::emptyList, Served::emptyList},
        {"profile ID of another type", PlistValue(42), 2, 0, true, true, Served::keptCopy,
         Served::keptCopy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own scoped home, so the files and defaults of one row are not seen
        // by the next.
        const qmtest::ScopedHome home;
        auto defaults = ContentBlockerHome::groupDefaults();
        if (c.activeProfileID) {
            defaults.setObject("activeProfileID", *c.activeProfileID);
        }
        if (c.reloadType) {
            defaults.setInteger("blockerReloadType", *c.reloadType);
        }
        if (c.blockingStatus) {
            defaults.setInteger("blockingStatus", *c.blockingStatus);
        }
        if (c.profileListExists) {
            // Always written under "p1". In the rows with no ID or the integer 42, the list exists
            // but belongs to no active profile.
            ContentBlockerHome::writeProfileList("p1", kProfileList);
        }
        if (c.keptCopyExists) {
            qmtest::writeTextFile(ContentBlockerHome::rulesCopy(), kKeptCopy);
        }
        // emptyList is read from the bundle each time, so the comparison uses the resource's real
        // bytes.
        const auto contents = [](Served served) -> std::string {
            switch (served) {
            case Served::profileList:
                return kProfileList;
            case Served::keptCopy:
                return kKeptCopy;
            case Served::emptyList:
                break;
            }
            return ContentBlockerHome::emptyList();
        };

        EXPECT_EQ(request(), contents(c.served));
        // Checked after the request. A served profile list replaces the copy, and serving the
        // empty list or the copy leaves it as it was.
        EXPECT_EQ(qmtest::readTextFile(ContentBlockerHome::rulesCopy()),
                  c.copyAfterwards == Served::emptyList ? "<missing>" : contents(c.copyAfterwards));
    }
}

TEST_F(BlockerExtensionHandlerTest, UnopenableDefaultsServeTheEmptyList)
{
    auto defaults = ContentBlockerHome::groupDefaults();
    defaults.setString("activeProfileID", "p1");
    defaults.setInteger("blockerReloadType", 2);
    ContentBlockerHome::writeProfileList("p1", kProfileList);

    // The defaults were written to the test's group, but this handler is built for "group.other".
    // It answers with the empty list and writes no copy.
    EXPECT_EQ(request(BlockerExtensionHandler("group.other")), ContentBlockerHome::emptyList());
    EXPECT_FALSE(std::filesystem::exists(ContentBlockerHome::rulesCopy()));
}

// A hostile group defaults file is refused before it is parsed: the request
// is answered with the empty list, the log says why, and the file is left as
// it is for the program to keep aside.
TEST_F(BlockerExtensionHandlerTest, HostileDefaultsServeTheEmptyListAndSayWhy)
{
    // deeplyNestedPlist and selfMultiplyingPlist build the files; each row gives the reason text
    // the log must contain for that shape.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"deep nesting", qm::test::deeplyNestedPlist(100'000), "property list nested too deeply"},
        {"self-multiplying arrays", qm::test::selfMultiplyingPlist(64),
         "property list container referenced more than once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qmtest::ScopedHome home;
        ContentBlockerHome::writeProfileList("p1", kProfileList);
        const auto file = ContentBlockerHome::groupDefaults().filePath();
        std::filesystem::create_directories(file.parent_path());
        // ASSERT so the request never runs against a defaults file that still holds something
        // else.
        ASSERT_TRUE(platform::replaceFileContents(file, c.bytes));

        // Capture starts before the request so that the handler's read of the defaults is logged
        // into it.
        platform::LogCapture capture;
        EXPECT_EQ(request(), ContentBlockerHome::emptyList());
        EXPECT_TRUE(
            capture.contains("UserDefaults: cannot read " + file.string() + ": " + c.reason));
        // Reading the bytes back shows the handler neither rewrote nor removed the refused file.
        EXPECT_EQ(platform::readFileContents(file, platform::kMaxSmallFileSize), c.bytes);
    }
}

TEST_F(BlockerExtensionHandlerTest, TwoStepReloadServesTheEmptyListThenTheProfileList)
{
    auto defaults = ContentBlockerHome::groupDefaults();
    defaults.setString("activeProfileID", "p1");
    ContentBlockerHome::writeProfileList("p1", kProfileList);

    defaults.setInteger("blockerReloadType", 1);
    // Type 1 gives the empty list and type 2 then gives the profile list with nothing else
    // changed, so the type is read again on each request.
    EXPECT_EQ(request(), ContentBlockerHome::emptyList());
    defaults.setInteger("blockerReloadType", 2);
    EXPECT_EQ(request(), kProfileList);
}

TEST_F(BlockerExtensionHandlerTest, EveryServedListReplacesTheCopy)
{
    auto defaults = ContentBlockerHome::groupDefaults();
    defaults.setString("activeProfileID", "p1");
    ContentBlockerHome::writeProfileList("p1", kProfileList);
    EXPECT_EQ(request(), kProfileList);

    ContentBlockerHome::writeProfileList("p1", kKeptCopy);
    // The second list is served at once, and the copy now holds it instead of the first.
    EXPECT_EQ(request(), kKeptCopy);
    EXPECT_EQ(qmtest::readTextFile(ContentBlockerHome::rulesCopy()), kKeptCopy);

    // Another profile, and later none: the last copy stays the fallback.
    defaults.setString("activeProfileID", "p2");
    ContentBlockerHome::writeProfileList("p2", kProfileList);
    EXPECT_EQ(request(), kProfileList);
    defaults.removeObjectForKey("activeProfileID");
    // With no active profile the copy is served, and it holds p2's list from the request before,
    // not p1's current list. So serving p2 replaced the copy.
    EXPECT_EQ(request(), kProfileList);
}

TEST_F(BlockerExtensionHandlerTest, ProfileListIsServedWhenTheCopyCannotBeKept)
{
    // ".Data" is a file, so nothing can be kept in it.
    qmtest::writeTextFile(ContentBlockerHome::rulesCopy().parent_path(), "not a folder");
    auto defaults = ContentBlockerHome::groupDefaults();
    defaults.setString("activeProfileID", "p1");
    ContentBlockerHome::writeProfileList("p1", kProfileList);

    // Writing the copy fails here, yet the profile list is still served.
    EXPECT_EQ(request(), kProfileList);
}

TEST_F(BlockerExtensionHandlerTest, ProfileIDNeverLeadsOutOfTheProfilesFolder)
{
    // "profile_../x_unarchive.json" would be a file in a sub-folder.
    qmtest::writeTextFile(ContentBlockerHome::profilesFolder() / "profile_.." / "x_unarchive.json",
                          kProfileList);
    auto defaults = ContentBlockerHome::groupDefaults();
    // A list sits exactly where this ID would lead, so the empty list shows the ID is refused
    // rather than not found.
    defaults.setString("activeProfileID", "../x");

    EXPECT_EQ(request(), ContentBlockerHome::emptyList());
}

TEST_F(BlockerExtensionHandlerTest, MissingEmptyListResourceStillGetsTheOneRuleList)
{
    const qmtest::TempDir noResources;
    const qmtest::ScopedEnvironment resources("QUILLMERE_RESOURCES", noResources.path().string());
    // Status 2 forces the empty list, while QUILLMERE_RESOURCES points at an empty folder so
    // empty.json cannot be found.
    ContentBlockerHome::groupDefaults().setInteger("blockingStatus", 2);

    // The answer has no trailing newline, unlike empty.json below, so it is built by the handler
    // rather than read from a file.
    EXPECT_EQ(request(), R"([{"action":{"type":"block"},"trigger":{"url-filter":"ockit.svg"}}])");
}

TEST_F(BlockerExtensionHandlerTest, EmptyListIsTheOneRulePlaceholder)
{
    // Fixes the resource's bytes, so the tests comparing with emptyList() cannot pass just because
    // both sides read "<missing>".
    EXPECT_EQ(ContentBlockerHome::emptyList(),
              "[{\"action\":{\"type\":\"block\"},\"trigger\":{\"url-filter\":\"ockit.svg\"}}]\n");
}

} // namespace
