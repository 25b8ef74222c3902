// Writes the seeds of binary_plist_fuzzer into the folder named by its
// argument: the hostile shapes of the tests, small enough to mutate, and
// lists this system writes.

#include "platform/FileContents.h"
#include "platform/PlistValue.h"
#include "support/HostilePlists.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using platform::PlistArray;
    using platform::PlistData;
    using platform::PlistDictionary;
    using platform::PlistValue;
    // Any argument count other than one folder prints the usage and exits with 2, which keeps it
    // apart from the 1 of a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: binary_plist_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Nothing fails when the folder already exists, so a rerun replaces the seed files in place;
    // without an error_code argument this call throws on failure rather than returning.
    std::filesystem::create_directories(folder);
    // Both lists are produced by this system's own writer, so the seeds start from real output:
    // strings, integers, an array, data bytes, a fractional double and a boolean.
    const PlistValue defaults = PlistDictionary{
        {"activeProfileID", "defaultProfile"}, {"blockingStatus", 1}, {"blockerReloadType", 2}};
    const PlistValue archive = PlistDictionary{
        {"$class", "CustomRule"},
        {"ruleID", "r1"},
        {"websites", PlistArray{"example.com", "example.org"}},
        {"modData", PlistData{1, 2, 3}},
        {"addDate", 1617181920.75},
        {"active", true},
    };
    // The three hostile shapes come from the test support, sized small so mutation stays cheap;
    // the two written lists are taken from toBinary() with a direct dereference.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> seeds = {
        {"deep.bplist", qm::test::deeplyNestedPlist(300)},
        {"multiplying.bplist", qm::test::selfMultiplyingPlist(24)},
        {"repeated-leaf.bplist", qm::test::repeatedLeafPlist(512, 400)},
        {"defaults.bplist", *defaults.toBinary()},
        {"archive.bplist", *archive.toBinary()},
    };
    // The first file that cannot be written stops the run with 1, and files written before it stay
    // in the folder.
    for (const auto& [name, bytes] : seeds) {
        if (!platform::replaceFileContents(folder / name, bytes)) {
            std::fprintf(stderr, "binary_plist_seeds: cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
