#pragma once

#include "platform/Bundle.h"
#include "platform/xpc/Interface.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The protocol of the import service "com.kestrelmoor.osx.Quillmere.ArchiveReader",
// which reads the files chosen for import in a process of its own:
//
//   importWebsites (file handle or nil)
//       -> the lines of a website list, last first, or nil
//   importData (file handle or nil)
//       -> file type (1, 2, 3 or -1), whether the format is the banner version
//   processData (file handle or nil, profile identifier, whether the secure
//                actions may be taken, file type, banner version)
//       -> BlockerProfile or nil, array of CustomRule or nil, the number of
//          elements of a rule list that were left out as no rules; the service
//          ends after it, and a file type other than 1, 2 or 3 gets no reply
//
// Handles are read from their offset (importWebsites, importData) or from the
// start (processData); both processes share the offset.
namespace archive_reader {

inline constexpr std::string_view kServiceName = platform::Bundle::kArchiveReaderIdentifier;
inline constexpr std::string_view kImportWebsites = "importWebsites";
inline constexpr std::string_view kImportData = "importData";
inline constexpr std::string_view kProcessData = "processData";

// The interface both sides use.
platform::xpc::Interface archiveReaderInterface();

// The classes the client allows in each of the two object values of the
// parse reply.
std::vector<std::string> processDataReplyClasses();

} // namespace archive_reader
} // namespace qm
