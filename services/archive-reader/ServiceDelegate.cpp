/*
 * Accepts every connection, giving each its own exported interface and a new ArchiveReader, so no
 * reader is shared between connections.
 */
#include "services/archive-reader/ServiceDelegate.h"

#include "services/archive-reader/ArchiveReader.h"
#include "services/archive-reader/ArchiveReaderProtocol.h"

namespace qm {

bool ServiceDelegate::shouldAcceptNewConnection(platform::xpc::ServiceConnection& connection)
{
    connection.setExportedInterface(archive_reader::archiveReaderInterface());
    connection.setExportedObject(std::make_shared<ArchiveReader>());
    return true;
}

} // namespace qm
