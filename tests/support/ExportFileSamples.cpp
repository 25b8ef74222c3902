/*
 * Builds inputs for export-file tests: profiles and rules with known contents, their serialized
 * forms, and whole files assembled field by field through Serializer. handMadeExportFile writes
 * each value exactly as given. A test can therefore make a file whose stored type, profile record,
 * count and elements disagree, or whose profile record comes from an older format.
 */
#include "support/ExportFileSamples.h"

#include "model/ExportFile.h"
#include "model/Serializer.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace qmtest {
namespace {

// The two banner switches end the profile record, one integer field each.
constexpr std::size_t kBannerFieldsSize = 16;

} // namespace

qm::BlockerProfile numberedProfile(std::string name)
{
    qm::BlockerProfile profile;
    profile.setName(std::move(name));
    // Each switch gets a different value, so a reader that takes a field from the wrong slot shows
    // the wrong number instead of a matching default.
    profile.setAtAds(1);
    profile.setAtAdHide(2);
    profile.setAtTracking(3);
    profile.setSmMedia(4);
    profile.setSmMediaHide(5);
    profile.setWrSVGs(6);
    profile.setWrImages(7);
    profile.setWrMedia(8);
    profile.setWrScripts(9);
    profile.setWrStylesheets(10);
    profile.setSmBanner(11);
    profile.setSmBannerHide(12);
    return profile;
}

qm::CustomRulePtr sampleRule(qm::BlockerAction action, std::string name)
{
    auto rule = std::make_shared<qm::CustomRule>();
    rule->setAction(action);
    rule->setRuleName(std::move(name));
    // The filter is a regular expression, so the backslash escapes the dot; the domains mix a
    // plain name with a wildcard one.
    rule->setFilter("^https?://ads\\.example/");
    rule->setResources("image,script");
    rule->setLoads("third-party");
    rule->setDomains("example.com,*example.org");
    rule->setFilterDomain("ads.example");
    return rule;
}

std::vector<qm::CustomRulePtr> sampleRules()
{
    auto hide = sampleRule(qm::BlockerAction::hideContent, "Hide banners");
    hide->setSelector(".banner");
    // nullopt makes the text absent, which differs from an empty string; this rule covers the
    // absent case.
    hide->setResources(std::nullopt);
    auto block = sampleRule(qm::BlockerAction::blockContent, "Block trackers");
    block->setActive(0);
    block->setFilterInfo(qm::FilterInfo::startsWith);
    block->setFilterSensitive(1);
    // The empty name covers an empty text beside the absent ones.
    auto websites = sampleRule(qm::BlockerAction::blockWebsites, "");
    websites->setFilter(".*");
    websites->setLoads(std::nullopt);
    websites->setDomainType(qm::BlockerDomainType::specifiedWebsites);
    return {hide, block, websites};
}

qm::Bytes profileRecordBeforeBanners(const qm::BlockerProfile& profile)
{
    auto record = profile.convertToData();
    // Drops the trailing 16 bytes of the two banner integers. For example, a 120-byte record
    // becomes 104 bytes, the layout of version "1.0.1".
    record.resize(record.size() - kBannerFieldsSize);
    return record;
}

void writeFile(const std::filesystem::path& file, const qm::Bytes& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

qm::Bytes handMadeExportFile(std::string_view version, std::int64_t storedType,
                             const std::optional<qm::Bytes>& profileRecord, std::int64_t count,
                             const std::vector<qm::Bytes>& ruleElements)
{
    qm::Serializer serializer;
    serializer.setupForWriting();
    serializer.writeString(qm::ExportFile::kMagic);
    serializer.writeString(version);
    serializer.writeInt(storedType);
    // With no record the count follows the stored type directly, so a test can write a file that
    // leaves the profile out.
    if (profileRecord) {
        serializer.writeData(*profileRecord);
    }
    // The count is written as given, not taken from ruleElements.size(), so a file can claim more
    // or fewer elements than it holds.
    serializer.writeInt(count);
    for (const auto& element : ruleElements) {
        serializer.writeData(element);
    }
    return serializer.outputData();
}

std::vector<qm::Bytes> ruleElements(const std::vector<qm::CustomRulePtr>& rules)
{
    std::vector<qm::Bytes> elements;
    // std::get throws bad_variant_access if an element holds anything other than bytes.
    for (auto& element : qm::CustomRule::generateCustomRules(rules, qm::FileOption::customRules)) {
        elements.push_back(std::move(std::get<qm::Bytes>(element)));
    }
    return elements;
}

} // namespace qmtest
