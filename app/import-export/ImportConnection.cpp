/*
 * Sets up one import's state in two steps: the file is opened for reading right away, and a
 * connection to the archive reader service is made. That connection gets the service interface and
 * the classes allowed in the first two kProcessData reply values.
 */
#include "app/import-export/ImportConnection.h"

#include "services/archive-reader/ArchiveReaderProtocol.h"
#include "storage/FileHandler.h"

namespace qm {
namespace {

// A file that cannot be opened becomes a nil value, so requests still carry a handle slot and the
// service judges it.
platform::xpc::Value openedFile(const std::filesystem::path& url)
{
    auto descriptor = FileHandler::fileDescriptorForReadingURL(url);
    return descriptor ? platform::xpc::Value(platform::xpc::FileHandle(std::move(*descriptor)))
                      : platform::xpc::Value();
}

} // namespace

ImportConnection::ImportConnection(const std::filesystem::path& url)
    : m_fileHandle(openedFile(url))
    , m_connection(std::string(archive_reader::kServiceName))
{
    m_connection.setRemoteInterface(archive_reader::archiveReaderInterface());
    // Positions 0 and 1 are the profile and the rule array, which importReply unarchives.
    for (const std::size_t argument : {0, 1}) {
        // The interface has both values, so this cannot fail.
        (void)m_connection.setReplyClasses(archive_reader::kProcessData, argument,
                                           archive_reader::processDataReplyClasses());
    }
}

} // namespace qm
