#pragma once

#include "model/BlockerProfile.h"
#include "model/CustomRule.h"
#include "model/FileOption.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// What a file to import holds, as the import service answers a
// classification; a parse is asked for one of these types.
enum class ImportFileType : std::int64_t {
    invalid = -1,
    profile = 1,            // export file of a profile with its custom rules
    customRules = 2,        // export file of custom rules
    contentBlockerList = 3, // a content-blocker rule list (JSON)
};

// The answer of a classification: the file type as its raw value (-1 for a
// file that cannot be imported) and whether an export file is of the banner
// version ("1.0.2", whose profile record carries the two banner switches).
struct FileClassification {
    std::int64_t fileType = static_cast<std::int64_t>(ImportFileType::invalid);
    bool bannerVersion = false;

    friend bool operator==(const FileClassification&, const FileClassification&) = default;
};

// What a parse asks for: the file's classified type and version, the profile
// the rules will belong to, and whether the secure actions may be taken.
struct ParseRequest {
    std::string blockerProfileID;
    bool safariServices = false;
    std::int64_t fileType = 0;
    bool bannerVersion = false;
};

// The reply of a parse. A file that cannot be read gives neither part (the
// failure value); a profile file gives both, a rules file or a rule list the
// rules only.
struct ParsedImport {
    std::optional<BlockerProfile> profile;
    std::optional<std::vector<CustomRulePtr>> customRules;
    // Elements that were left out: those of a rule list that could not be
    // read as rules, and rules of an action outside 1 to 8.
    std::size_t unreadableElements = 0;

    bool failed() const { return !profile && !customRules; }
};

// The application's export file (extension "quillmere"), the one writer and
// reader of it, and the reading of the other files the import takes.
//
// Layout, every field in the field codec (Serializer):
//   string "Quillmere", string "1.0.2", integer file type (1 or 2),
//   type 1 only: data field of the profile record,
//   integer n, then n data fields each holding the data field of one rule record.
// Version "1.0.1" files (read, never written) lack the profile record's
// banner switches. Option 3 is a pretty-printed JSON content-blocker rule list.
class ExportFile {
public:
    static constexpr std::string_view kMagic = "Quillmere";
    // The file name's extension, with its dot.
    static constexpr std::string_view kFileExtension = ".quillmere";
    static constexpr std::string_view kFormatVersion = "1.0.2";
    static constexpr std::string_view kFormatVersionBeforeBanners = "1.0.1";
    // Anything shorter classifies as invalid at once.
    static constexpr std::size_t kMinimumFileSize = 10;
    // A rule list with more elements is refused, as is deeper JSON.
    static constexpr std::size_t kMaxListElements = 150000;
    static constexpr std::size_t kMaxJsonDepth = 64;

    ExportFile() = delete;

    // Writing. The rules go in the order given.

    static Bytes profileFile(const BlockerProfile& profile,
                             const std::vector<CustomRulePtr>& rules);
    static Bytes customRulesFile(const std::vector<CustomRulePtr>& rules);
    // Invalid UTF-8 in a rule's texts is written as U+FFFD.
    static std::string contentBlockerList(const std::vector<CustomRulePtr>& rules);
    // The file of an export option: 1 the profile with the rules, 2 the rules,
    // 3 the rule list; nothing for any other option.
    static std::optional<Bytes> fileData(FileOption fileOption, const BlockerProfile& profile,
                                         const std::vector<CustomRulePtr>& rules);

    // Reading outside input: every failure is an answer, never a crash or a
    // read past the end.

    // An export file of type 1 or 2 and version "1.0.2" or "1.0.1", else (when
    // it does not begin with the magic) a JSON array whose first element has
    // "action" and "trigger" (type 3, no banner version), else invalid.
    static FileClassification classify(Bytes file);
    // Nothing when the request gets no reply: a type other than 1, 2 and 3.
    // An export file whose stored type differs from the request's, that ends
    // early or holds a rule record that cannot be read, and a rule list that
    // is not one (also one none of whose elements reads as a rule), fail.
    // Rules of an action outside 1 to 8 are left out and counted.
    static std::optional<ParsedImport> parse(Bytes file, const ParseRequest& request);
    // The lines of a website list, the last line first, unchanged (a final
    // line feed gives an empty first entry); nothing for no bytes, no lines
    // for text that is not UTF-8.
    static std::optional<std::vector<std::string>> splitWebsites(std::string_view text);
};

} // namespace qm
