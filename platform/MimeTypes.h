#pragma once

#include <optional>
#include <string>
#include <string_view>

// The stand-in for the platform's uniform type identifiers: a file name's MIME
// type from the glob patterns of the freedesktop.org shared MIME database
// (the "globs2" files that shared-mime-info's update-mime-database writes).
namespace platform {

// The MIME type whose glob matches the name, looked up in the databases in
// the XDG order: $XDG_DATA_HOME/mime (default ~/.local/share/mime), then
// each folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share)
// followed by "mime"; the first database with a match decides. Nothing when
// no glob matches or no database can be read. Only names are looked at,
// never the contents of a file.
std::optional<std::string> mimeTypeForFileName(std::string_view name);

// The same over the text of one globs2 file ("weight:type:pattern[:flags]"
// per line). Patterns match the whole name; a pattern without the "cs" flag
// is compared with the name in lower case. The highest weight wins, then the
// longest pattern, then the first line.
std::optional<std::string> mimeTypeFromGlobs(std::string_view globs, std::string_view name);

} // namespace platform
