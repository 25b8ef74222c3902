// Writes the exporter's files into the folder given: the seeds of the
// archive_reader_fuzzer.

#include "model/ExportFile.h"

#include <filesystem>
#include <fstream>

namespace {

// Every rule gets the same filter, resources, loads and domains and differs only in action and
// name, so the seeds carry each action with otherwise identical fields.
qm::CustomRulePtr rule(qm::BlockerAction action, std::string name)
{
    auto made = std::make_shared<qm::CustomRule>();
    made->setAction(action);
    made->setRuleName(std::move(name));
    made->setFilter("^https?://ads\\.example/");
    made->setResources("image,script");
    made->setLoads("third-party");
    made->setDomains("example.com,*example.org");
    return made;
}

void write(const std::filesystem::path& file, const qm::Bytes& bytes)
{
    // The stream is a temporary, so it is closed and its bytes flushed at the end of this
    // statement.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    auto hide = rule(qm::BlockerAction::hideContent, "Hide");
    // Only the hide-content rule gets a selector.
    hide->setSelector(".banner");
    const std::vector<qm::CustomRulePtr> rules = {
        hide, rule(qm::BlockerAction::blockContent, "Block"),
        rule(qm::BlockerAction::blockWebsites, "Websites"),
        rule(qm::BlockerAction::secureContent, "Secure")};
    // Only two switches are set, and one of them is the banner switch smBanner.
    qm::BlockerProfile profile;
    profile.setName("Profile");
    profile.setAtAds(1);
    profile.setSmBanner(1);
    write(folder / "profile.quillmere", qm::ExportFile::profileFile(profile, rules));
    write(folder / "rules.quillmere", qm::ExportFile::customRulesFile(rules));
    // An empty rules file gives the reader a seed with zero rules.
    write(folder / "empty.quillmere", qm::ExportFile::customRulesFile({}));
    const auto list = qm::ExportFile::contentBlockerList(rules);
    write(folder / "list.json", qm::Bytes(list.begin(), list.end()));
    // Mixes \n and \r\n line ends and a wildcard entry for splitWebsites.
    const std::string websites = "example.com\nexample.org\r\n*.example.net\n";
    write(folder / "websites.txt", qm::Bytes(websites.begin(), websites.end()));
    return 0;
}
