/*
 * Checks `qm::launchMessage`. No argument asks to reopen, and only the first argument counts. A
 * URL in the application's scheme, in any letter case, passes through unchanged. A path or file
 * URL becomes a file message with an absolute, normalized, percent-decoded path, where relative
 * paths are resolved against the given folder.
 */
#include "app/delegate/LaunchMessage.h"

#include <gtest/gtest.h>

namespace {

using platform::SingleInstanceMessage;
using Kind = platform::SingleInstanceMessage::Kind;

TEST(LaunchMessageTest, TheFirstArgumentDecidesWhatTheLaunchAsks)
{
    const struct {
        const char* name;
        QStringList arguments;
        SingleInstanceMessage message;
    } cases[] = {
        {"no argument", {}, {Kind::reopen, ""}},
        {"a URL of the application", {"quillmere://status"}, {Kind::url, "quillmere://status"}},
        {"the scheme in capitals", {"QuillMere://visual"}, {Kind::url, "QuillMere://visual"}},
        {"a relative file",
         {"Exports/Work.quillmere"},
         {Kind::file, "/home/ann/Exports/Work.quillmere"}},
        {"an absolute file", {"/tmp/../tmp/Work.quillmere"}, {Kind::file, "/tmp/Work.quillmere"}},
        {"a file URL",
         {"file:///tmp/My%20Rules.quillmere"},
         {Kind::file, "/tmp/My Rules.quillmere"}},
        {"only the first file",
         {"/tmp/a.quillmere", "/tmp/b.quillmere"},
         {Kind::file, "/tmp/a.quillmere"}},
        {"a URL after a file",
         {"/tmp/a.quillmere", "quillmere://status"},
         {Kind::file, "/tmp/a.quillmere"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qm::launchMessage(c.arguments, QStringLiteral("/home/ann")), c.message) << c.name;
    }
}

} // namespace
