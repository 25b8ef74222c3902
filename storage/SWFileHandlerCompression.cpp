// The compression operations of SWFileHandler: unpacking the built-in rules
// resource and whole-file LZFSE packing and unpacking.

#include "platform/Bundle.h"
#include "storage/FileCompression.h"
#include "storage/SWFileHandler.h"
#include "storage/StorageLog.h"

#include <string>
#include <system_error>

namespace qm {

bool SWFileHandler::decodeRulesFile()
{
    fileLog().debug("Decoding rules file ...");
    const auto resource = platform::Bundle::resourceDirectory() / std::string(kRulesResource);
    std::error_code error;
    if (!std::filesystem::exists(resource, error)) {
        fileLog().fault("FileHandler decodeRulesFile no rules file");
        return false;
    }
    const auto packed = readFromURL(resource);
    if (!packed) {
        fileLog().error("FileHandler decodeRulesFile invalid data");
        return false;
    }
    if (!writeToFile(kPackedRulesFile, *packed)) {
        fileLog().error("FileHandler decodeRulesFile write error");
        return false;
    }
    // A failed decoding is logged where it happens; "rules" stays as it was.
    const bool unpacked = compressionDecodeFile(kPackedRulesFile, kRulesFile, kCompressionLZFSE);
    // A packed copy left behind is logged and replaced by the next unpacking.
    static_cast<void>(removeFile(kPackedRulesFile));
    fileLog().debug("Finished decoding");
    return unpacked;
}

bool SWFileHandler::compressionDecodeFile(std::string_view source, std::string_view destination,
                                          std::int32_t compression)
{
    const auto input = readFromFile(source);
    if (!input) {
        fileLog().error("FileHandler compressionDecodeFile invalid source data");
        return false;
    }
    const auto output = decompressedBytes(*input, compression);
    if (!output || output->empty()) {
        fileLog().error("FileHandler compressionDecodefile decoding failed size is 0");
        return false;
    }
    fileLog().debug("Original size: " + std::to_string(output->size()));
    return replaceFile(destination, *output) == Replacement::done;
}

bool SWFileHandler::compressionEncodeFile(std::string_view source, std::string_view destination,
                                          std::int32_t compression)
{
    const auto input = readFromFile(source);
    if (!input) {
        fileLog().error("FileHandler compressionEncodefile invalid source data");
        return false;
    }
    const auto output = compressedBytes(*input, compression);
    if (!output || output->empty()) {
        fileLog().error("FileHandler compressionEncodefile encoding failed size is 0");
        return false;
    }
    fileLog().error("Original size: " + std::to_string(input->size()) +
                    " - Compressed size: " + std::to_string(output->size()));
    return replaceFile(destination, *output) == Replacement::done;
}

} // namespace qm
