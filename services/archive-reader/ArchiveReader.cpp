/*
 * Answers the import service's three requests from file handles sent by the client. `contents`
 * reads a handle's descriptor up to a size cap. `importWebsites` and `importData` each send one
 * reply and leave the service running. `processData` parses the file and replies with the archived
 * profile, the archived rules and a count of elements left out, then ends the process with
 * `_exit`. A parse reply too large for the transport is replaced by the failure answer.
 */
#include "services/archive-reader/ArchiveReader.h"

#include "model/ExportFile.h"
#include "platform/Log.h"
#include "services/archive-reader/ArchiveReaderProtocol.h"
#include "services/archive-reader/ImportFileReading.h"

#include <unistd.h>

namespace qm {
namespace {

using platform::xpc::FileHandle;
using platform::xpc::Reply;
using platform::xpc::Value;

// The arguments of processData, in order.
enum ProcessDataArgument { file, blockerProfileID, safariServices, fileType, bannerVersion };

// A value that holds no FileHandle, such as nil, gives nothing without touching any descriptor;
// otherwise readImportFile reads from the chosen start and refuses more than maxBytes.
std::optional<Bytes> contents(const Value& file, std::size_t maxBytes, ReadStart start)
{
    const auto* handle = file.get<FileHandle>();
    return handle ? readImportFile(handle->descriptor(), maxBytes, start) : std::nullopt;
}

// Only these three codes are parsed; any other code, such as importData's -1, makes processData
// end the service.
bool isParsedType(std::int64_t fileType)
{
    return fileType == static_cast<std::int64_t>(ImportFileType::profile) ||
           fileType == static_cast<std::int64_t>(ImportFileType::customRules) ||
           fileType == static_cast<std::int64_t>(ImportFileType::contentBlockerList);
}

// The values of a reply, moved in: a list in braces would copy them.
template <typename... Values> std::vector<Value> replyValues(Values&&... values)
{
    std::vector<Value> list;
    // The fold pushes the values in argument order, so reply positions follow the call; reserving
    // first avoids growth midway.
    list.reserve(sizeof...(values));
    (list.push_back(std::forward<Values>(values)), ...);
    return list;
}

// The parse's answer, or the failure value when it is more than a reply
// carries. The rules are let go as they are archived; the archives are sent
// as they are, not copied into the reply.
void replyParsed(ParsedImport parsed, Reply& reply)
{
    // Without custom rules the second reply value is nil rather than an empty array.
    auto rules =
        parsed.customRules ? Value::archivedArray(std::move(*parsed.customRules)) : Value();
    const auto leftOut = static_cast<std::int64_t>(parsed.unreadableElements);
    // Only tooLarge triggers the second send, which carries (nil, nil, 0), the same answer an
    // unreadable file gets; any other outcome of the first send stands.
    if (reply.send(replyValues(Value::archived(parsed.profile), std::move(rules),
                               Value(leftOut))) == Reply::Outcome::tooLarge) {
        (void)reply.send({Value(), Value(), Value(std::int64_t{0})});
    }
}

// The service ends after every parse; no destructor or exit handler runs,
// the reply having been sent whole.
[[noreturn]] void endService()
{
    ::_exit(0);
}

} // namespace

void ArchiveReader::handleRequest(std::string_view selector, std::vector<Value> arguments,
                                  Reply& reply)
{
    // Arguments are taken by position; the two import requests use only the file at index 0.
    if (selector == archive_reader::kImportWebsites) {
        importWebsites(arguments.at(0), reply);
    } else if (selector == archive_reader::kImportData) {
        importData(arguments.at(0), reply);
    } else if (selector == archive_reader::kProcessData) {
        processData(arguments, reply);
    }
}

void ArchiveReader::importWebsites(const Value& file, Reply& reply)
{
    // The website-list cap is 4 MiB, against 32 MiB for import files; both read from the handle's
    // current offset, which the client shares.
    const auto bytes = contents(file, kMaxWebsiteListSize, ReadStart::currentOffset);
    // The bytes are viewed as characters in place, without a copy; a failed read and a list
    // splitWebsites rejects both reach the nil reply.
    const auto lines = bytes ? ExportFile::splitWebsites(std::string_view(
                                   reinterpret_cast<const char*>(bytes->data()), bytes->size()))
                             : std::nullopt;
    if (!lines) {
        (void)reply.send({Value()});
        return;
    }
    Value::Array array;
    array.reserve(lines->size());
    for (const auto& line : *lines) {
        // Each line becomes a string Value, matching the array-of-strings reply the interface
        // declares.
        array.emplace_back(line);
    }
    (void)reply.send(replyValues(Value(std::move(array))));
}

void ArchiveReader::importData(const Value& file, Reply& reply)
{
    auto bytes = contents(file, kMaxImportFileSize, ReadStart::currentOffset);
    // When the read fails, nothing is classified and the default FileClassification is sent.
    const auto classification =
        bytes ? ExportFile::classify(std::move(*bytes)) : FileClassification{};
    (void)reply.send({Value(classification.fileType), Value(classification.bannerVersion)});
}

void ArchiveReader::processData(const std::vector<Value>& arguments, Reply& reply)
{
    // ProcessDataArgument gives the positions: fileType is index 3, after file, blockerProfileID
    // and safariServices.
    const auto requestedType = *arguments.at(fileType).get<std::int64_t>();
    if (!isParsedType(requestedType)) {
        // An unparsed type ends the service here, before any reply is sent.
        endService();
    }
    const auto* profileID = arguments.at(blockerProfileID).get<std::string>();
    // The parse reads from offset 0, so an offset moved by an earlier importData on the shared
    // handle does not matter.
    auto bytes = contents(arguments.at(file), kMaxImportFileSize, ReadStart::fileStart);
    if (!profileID || !bytes) {
        replyParsed(ParsedImport{}, reply);
        endService();
    }
    const ParseRequest request{*profileID, *arguments.at(safariServices).get<bool>(), requestedType,
                               *arguments.at(bannerVersion).get<bool>()};
    // A failed parse falls back to the empty ParsedImport, so it is answered just as an unreadable
    // file is.
    auto parsed = ExportFile::parse(std::move(*bytes), request).value_or(ParsedImport{});
    if (parsed.unreadableElements > 0) {
        platform::generalLog().info("Rule list elements that are not rules were left out: " +
                                    std::to_string(parsed.unreadableElements));
    }
    replyParsed(std::move(parsed), reply);
    endService();
}

} // namespace qm
