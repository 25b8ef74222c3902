/*
 * Finds a file name's MIME type by matching it against the glob lines of shared MIME database
 * globs2 files. mimeTypeForFileName walks the folders from dataFolders in order and hands each
 * file's text to mimeTypeFromGlobs. That function parses each line with parseGlob, tests it with
 * matches and keeps the best with isBetter. Parsed globs are views into that text, so the winning
 * type is copied into a string before it is returned.
 */
#include "platform/MimeTypes.h"

#include "platform/FileContents.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fnmatch.h>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// The database's glob files are a few tens of kilobytes.
constexpr std::uint64_t kMaxGlobsFileSize = kMaxSmallFileSize;
// Marks a type whose globs an earlier database must not contribute.
constexpr std::string_view kNoGlobs = "__NOGLOBS__";

// Its type and pattern view the globs text that was parsed, not copies of it.
struct Glob {
    int weight = 0;
    std::string_view type;
    std::string_view pattern;
    bool caseSensitive = false;
};

// Keeps empty parts and always returns at least one: "a::b" gives "a", "", "b", and empty text
// gives one empty part, which parseGlob then skips as a blank line.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        const auto end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(end + 1);
    }
}

// At most three decimal digits, so the result lies in 0..999 and cannot overflow; a sign, a space
// or a fourth digit refuses the line.
std::optional<int> parseWeight(std::string_view text)
{
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int weight = 0;
    for (const char digit : text) {
        weight = weight * 10 + (digit - '0');
    }
    return weight;
}

// One line of a globs2 file; nothing for comments, blank and malformed lines.
std::optional<Glob> parseGlob(std::string_view line)
{
    if (line.empty() || line.front() == '#') {
        return std::nullopt;
    }
    const auto fields = split(line, ':');
    if (fields.size() < 3) {
        return std::nullopt;
    }
    const auto weight = parseWeight(fields[0]);
    // A type needs a slash, and lines whose pattern is the no-globs marker are dropped here, so
    // such a line never matches a name.
    if (!weight || fields[1].find('/') == std::string_view::npos || fields[2].empty() ||
        fields[2] == kNoGlobs) {
        return std::nullopt;
    }
    Glob glob{*weight, fields[1], fields[2], false};
    if (fields.size() > 3) {
        const auto flags = split(fields[3], ',');
        // Flags are comma-separated; only an exact "cs" entry makes the match case-sensitive, and
        // other flags are ignored.
        glob.caseSensitive = std::find(flags.begin(), flags.end(), "cs") != flags.end();
    }
    return glob;
}

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool matches(const Glob& glob, const std::string& name, const std::string& lowerName)
{
    // fnmatch needs a zero-terminated pattern, which a string_view does not promise; with flags 0
    // a "*" also matches slashes and leading dots.
    const std::string pattern(glob.pattern);
    return ::fnmatch(pattern.c_str(), (glob.caseSensitive ? name : lowerName).c_str(), 0) == 0;
}

bool isBetter(const Glob& candidate, const Glob& best)
{
    if (candidate.weight != best.weight) {
        return candidate.weight > best.weight;
    }
    // Equal weight goes to the longer pattern; a full tie returns false, so the earlier line stays
    // best.
    return candidate.pattern.size() > best.pattern.size();
}

fs::path environmentFolder(const char* variable, const fs::path& fallback)
{
    const char* value = std::getenv(variable);
    return value && *value ? fs::path(value) : fallback;
}

// The folders holding a "mime" database, most important first.
std::vector<fs::path> dataFolders()
{
    const char* home = std::getenv("HOME");
    // Without HOME and XDG_DATA_HOME the user folder is empty and left out below, so only the
    // system folders are searched.
    const fs::path homeData = home && *home ? fs::path(home) / ".local" / "share" : fs::path();
    std::vector<fs::path> folders;
    const auto userData = environmentFolder("XDG_DATA_HOME", homeData);
    if (!userData.empty()) {
        folders.push_back(userData);
    }
    const char* systemValue = std::getenv("XDG_DATA_DIRS");
    const std::string system =
        systemValue && *systemValue ? systemValue : "/usr/local/share:/usr/share";
    for (const auto folder : split(system, ':')) {
        if (!folder.empty()) {
            folders.emplace_back(folder);
        }
    }
    return folders;
}

} // namespace

std::optional<std::string> mimeTypeFromGlobs(std::string_view globs, std::string_view name)
{
    const std::string exactName(name);
    const std::string lowerName = lowerCase(name);
    std::optional<Glob> best;
    for (const auto line : split(globs, '\n')) {
        const auto glob = parseGlob(line);
        if (glob && matches(*glob, exactName, lowerName) && (!best || isBetter(*glob, *best))) {
            best = glob;
        }
    }
    return best ? std::optional<std::string>(best->type) : std::nullopt;
}

std::optional<std::string> mimeTypeForFileName(std::string_view name)
{
    if (name.empty()) {
        return std::nullopt;
    }
    // The first database holding any matching line decides, even if a later one has a glob of
    // higher weight; a database whose globs2 cannot be read is passed over.
    for (const auto& folder : dataFolders()) {
        const auto globs = readFileText(folder / "mime" / "globs2", kMaxGlobsFileSize);
        if (!globs) {
            continue;
        }
        if (auto type = mimeTypeFromGlobs(*globs, name)) {
            return type;
        }
    }
    return std::nullopt;
}

} // namespace platform
