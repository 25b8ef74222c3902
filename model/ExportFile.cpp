/*
 * Writes the application's binary export files and its JSON rule list, and reads files offered for
 * import. exportFile lays out the binary types in the Serializer codec, and prettyList builds the
 * JSON text; fileData picks among the three by export option. Reading takes two calls. classify
 * looks at the head of the bytes and answers with a type and a version. parse takes that answer
 * back in a ParseRequest and hands the bytes to parseExportFile or parseRuleList. Read failures
 * come back as an invalid classification or an empty ParsedImport.
 */
#include "model/ExportFile.h"

#include "model/RuleListJson.h"
#include "model/Serializer.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace qm {
namespace {

using nlohmann::json;

constexpr int kJsonIndent = 2;

// Magic, version, file type, [profile record], n, the rules' data blocks.
Bytes exportFile(ImportFileType fileType, const BlockerProfile* profile,
                 const std::vector<CustomRulePtr>& rules)
{
    Serializer serializer;
    serializer.setupForWriting();
    serializer.writeString(ExportFile::kMagic);
    serializer.writeString(ExportFile::kFormatVersion);
    serializer.writeInt(static_cast<std::int64_t>(fileType));
    if (profile) {
        serializer.writeData(profile->convertToData());
    }
    serializer.writeInt(static_cast<std::int64_t>(rules.size()));
    for (const auto& element : CustomRule::generateCustomRules(rules, FileOption::customRules)) {
        serializer.writeData(std::get<Bytes>(element));
    }
    return serializer.outputData();
}

// The list as one pretty-printed JSON array. Each rule object is written on
// its own and let go, then placed one level in, into text made at its full
// size once: text of the whole list grown as it is written would be copied
// and faulted in again at every doubling.
std::string prettyList(std::vector<CustomRuleFileElement> elements)
{
    if (elements.empty()) {
        return "[]";
    }
    const std::string lineBreak = "\n" + std::string(kJsonIndent, ' ');
    std::vector<std::string> objects;
    objects.reserve(elements.size());
    // This is a reserve estimate. Two line breaks' worth covers the brackets. Each object then
    // adds its text, one indented break per line (the leading break and each inner one) and one
    // byte for its comma.
    std::size_t size = 2 * lineBreak.size();
    for (auto& element : elements) {
        auto& object = std::get<json>(element);
        // error_handler_t::replace writes invalid UTF-8 as U+FFFD instead of throwing.
        objects.push_back(object.dump(kJsonIndent, ' ', false, json::error_handler_t::replace));
        // Frees the rule's JSON tree once its text exists, so the trees and the texts are never
        // all held at once.
        object = json();
        // For example, a dump made of "{", one member line and "}" holds 2 line feeds, so it
        // counts 3 lines.
        const auto lines = std::count(objects.back().begin(), objects.back().end(), '\n') + 1;
        size += objects.back().size() + static_cast<std::size_t>(lines) * lineBreak.size() + 1;
    }
    std::string text;
    text.reserve(size);
    text += '[';
    for (auto& object : objects) {
        text += lineBreak;
        // Each inner line feed of the dump becomes a line feed plus two spaces, so a member
        // written two spaces in lands at four, one level inside the array.
        std::size_t start = 0;
        for (auto end = object.find('\n'); end != std::string::npos;
             end = object.find('\n', start)) {
            text.append(object, start, end - start);
            text += lineBreak;
            start = end + 1;
        }
        text.append(object, start);
        // The last object closes the array on its own line and the others take a comma. Comparing
        // addresses finds the last object even when two objects have the same text.
        text += &object == &objects.back() ? "\n]" : ",";
        std::string().swap(object);
    }
    return text;
}

// Types 1 and 2; the failure value for anything unreadable.
ParsedImport parseExportFile(Bytes file, const ParseRequest& request)
{
    Serializer serializer;
    serializer.setupForReading(std::move(file));
    (void)serializer.readString(); // the magic and the version, checked by the classification
    (void)serializer.readString();
    const auto storedType = serializer.readInt();
    // A type 1 request on a type 2 file fails, and so does the reverse. A file too short to hold
    // the three header fields also fails.
    if (serializer.failed() || storedType != request.fileType) {
        return {};
    }
    ParsedImport parsed;
    if (storedType == static_cast<std::int64_t>(ImportFileType::profile)) {
        const auto record = serializer.readData();
        // The profile record is read with the request's banner version, so a "1.0.1" record is
        // read without the banner switches. A record that does not read fails the whole file.
        parsed.profile = serializer.failed()
                             ? std::nullopt
                             : BlockerProfile::initWithData(record, request.bannerVersion);
        if (!parsed.profile) {
            return {};
        }
    }
    const auto count = serializer.readInt();
    // The count is not trusted for sizing: each element must be in the file.
    std::vector<CustomRuleFileElement> elements;
    // Reading stops at the first short field, so a huge stored count on a short file costs only
    // one failed read.
    for (std::int64_t index = 0; index < count && !serializer.failed(); ++index) {
        auto element = serializer.readData();
        if (!serializer.failed()) {
            elements.emplace_back(std::move(element));
        }
    }
    if (serializer.failed()) {
        return {};
    }
    serializer.setupForReading({}); // the file's memory goes to the rules
    // An element that is no rule record would make a shorter import.
    std::size_t unreadable = 0;
    auto rules =
        CustomRule::parseCustomRules(elements, request.blockerProfileID, FileOption::customRules,
                                     request.safariServices, &unreadable);
    // An export file admits no unreadable record, unlike a rule list: one bad element fails the
    // whole import.
    if (!rules || unreadable > 0) {
        return {};
    }
    // Rules of an unknown action are dropped here and added to unreadableElements, and the import
    // still succeeds.
    parsed.customRules = CustomRule::withKnownActions(std::move(*rules), parsed.unreadableElements);
    return parsed;
}

// Type 3: the elements that read as rules of a known action; the others are
// counted.
ParsedImport parseRuleList(const Bytes& file, const ParseRequest& request)
{
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    auto elements = ruleListElements(text, ExportFile::kMaxListElements, ExportFile::kMaxJsonDepth);
    if (!elements) {
        return {};
    }
    ParsedImport parsed;
    auto rules = CustomRule::parseContentBlockerList(
        *elements, request.blockerProfileID, request.safariServices, parsed.unreadableElements);
    parsed.customRules = CustomRule::withKnownActions(std::move(rules), parsed.unreadableElements);
    // A list none of whose elements could be read is no rule list.
    if (parsed.customRules->empty() && parsed.unreadableElements > 0) {
        return {};
    }
    return parsed;
}

} // namespace

Bytes ExportFile::profileFile(const BlockerProfile& profile,
                              const std::vector<CustomRulePtr>& rules)
{
    return exportFile(ImportFileType::profile, &profile, rules);
}

Bytes ExportFile::customRulesFile(const std::vector<CustomRulePtr>& rules)
{
    return exportFile(ImportFileType::customRules, nullptr, rules);
}

std::string ExportFile::contentBlockerList(const std::vector<CustomRulePtr>& rules)
{
    return prettyList(CustomRule::generateCustomRules(rules, FileOption::contentBlockerList));
}

std::optional<Bytes> ExportFile::fileData(FileOption fileOption, const BlockerProfile& profile,
                                          const std::vector<CustomRulePtr>& rules)
{
    // An option value outside the three named ones arrives as a bare integer and falls past the
    // switch, giving nothing.
    switch (fileOption) {
    case FileOption::profileWithCustomRules:
        return profileFile(profile, rules);
    case FileOption::customRules:
        return customRulesFile(rules);
    case FileOption::contentBlockerList: {
        const auto text = contentBlockerList(rules);
        return Bytes(text.begin(), text.end());
    }
    }
    return std::nullopt;
}

FileClassification ExportFile::classify(Bytes file)
{
    // Anything under kMinimumFileSize bytes is invalid, so even "[]" classifies as invalid.
    if (file.size() < kMinimumFileSize) {
        return {};
    }
    Serializer serializer;
    serializer.setupForReading(std::move(file));
    const auto magic = serializer.readString();
    if (serializer.failed() || magic != kMagic) {
        // The Serializer now owns the moved bytes, so the JSON check reads them back through
        // inputData.
        const auto& bytes = *serializer.inputData();
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (isContentBlockerRuleList(text, kMaxJsonDepth)) {
            return {static_cast<std::int64_t>(ImportFileType::contentBlockerList), false};
        }
        return {};
    }
    const auto version = serializer.readString();
    // For example, version "1.0.1" with type 2 classifies as {2, false}, and "1.0.2" with type 1
    // as {1, true}. Any other version is invalid.
    const bool bannerVersion = version == kFormatVersion;
    if (!bannerVersion && version != kFormatVersionBeforeBanners) {
        return {};
    }
    const auto fileType = serializer.readInt();
    if (serializer.failed() ||
        (fileType != static_cast<std::int64_t>(ImportFileType::profile) &&
         fileType != static_cast<std::int64_t>(ImportFileType::customRules))) {
        return {};
    }
    return {fileType, bannerVersion};
}

std::optional<ParsedImport> ExportFile::parse(Bytes file, const ParseRequest& request)
{
    switch (static_cast<ImportFileType>(request.fileType)) {
    case ImportFileType::profile:
    case ImportFileType::customRules:
        return parseExportFile(std::move(file), request);
    case ImportFileType::contentBlockerList:
        return parseRuleList(file, request);
    case ImportFileType::invalid:
        break;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> ExportFile::splitWebsites(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    // Non-UTF-8 text gives an empty list rather than nothing, so a caller can tell unreadable text
    // apart from no text.
    if (!platform::isValidUtf8(text)) {
        return lines;
    }
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.emplace_back(text.substr(start));
    // For example, "a\nb\n" splits into "a", "b" and "", and comes back as "", "b", "a".
    std::reverse(lines.begin(), lines.end());
    return lines;
}

} // namespace qm
