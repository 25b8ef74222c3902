/*
 * Builds the interface both ends use. It registers the two archivable model classes and declares,
 * for each selector, the types of its arguments and of its reply. Object types are given as lists
 * of allowed class names. processDataReplyClasses gives the client one class list for decoding the
 * parse reply's object values.
 */
#include "services/archive-reader/ArchiveReaderProtocol.h"

#include "model/BlockerProfile.h"
#include "model/CustomRule.h"

namespace qm::archive_reader {
namespace {

using platform::xpc::ValueType;

std::string className(std::string_view name)
{
    return std::string(name);
}

} // namespace

platform::xpc::Interface archiveReaderInterface()
{
    // Every method takes a file handle object as its first argument.
    const auto fileHandle = ValueType::objectOf({className(platform::xpc::kFileHandleClass)});
    platform::xpc::Interface interface;
    interface.addClass<BlockerProfile>();
    interface.addClass<CustomRule>();
    // The reply is one object: an array whose elements are strings.
    interface.addMethod({std::string(kImportWebsites),
                         {fileHandle},
                         {ValueType::objectOf({className(platform::xpc::kArrayClass),
                                               className(platform::xpc::kStringClass)})}});
    // The reply is an integer file type and a boolean banner-version flag.
    interface.addMethod(
        {std::string(kImportData), {fileHandle}, {ValueType::integer(), ValueType::boolean()}});
    // The five arguments follow the order of ProcessDataArgument in ArchiveReader.cpp; the reply
    // is a profile object, an array of CustomRule objects and an integer count.
    interface.addMethod({std::string(kProcessData),
                         {fileHandle, ValueType::objectOf({className(platform::xpc::kStringClass)}),
                          ValueType::boolean(), ValueType::integer(), ValueType::boolean()},
                         {ValueType::objectOf({className(BlockerProfile::kArchiveClassName)}),
                          ValueType::objectOf({className(platform::xpc::kArrayClass),
                                               className(CustomRule::kArchiveClassName)}),
                          ValueType::integer()}});
    return interface;
}

std::vector<std::string> processDataReplyClasses()
{
    // The same four classes are allowed in both the profile value and the rules array.
    return {className(platform::xpc::kArrayClass), className(platform::xpc::kStringClass),
            className(CustomRule::kArchiveClassName), className(BlockerProfile::kArchiveClassName)};
}

} // namespace qm::archive_reader
