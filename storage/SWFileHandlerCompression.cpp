// The compression operations of SWFileHandler: unpacking the built-in rules
// resource and whole-file LZFSE packing and unpacking.

#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "storage/FileCompression.h"
#include "storage/SWFileHandler.h"

#include <string>
#include <system_error>

namespace qm {

using platform::LogLevel;

bool SWFileHandler::decodeRulesFile()
{
    report(LogLevel::Debug, "Decoding rules file ...", {});
    const auto resource = platform::Bundle::resourceDirectory() / std::string(kRulesResource);
    std::error_code error;
    if (!std::filesystem::exists(resource, error)) {
        return failed("FileHandler decodeRulesFile no rules file",
                      std::make_error_code(std::errc::no_such_file_or_directory), LogLevel::Fault);
    }
    const auto packed = readFromURL(resource);
    if (!packed) {
        return failed("FileHandler decodeRulesFile invalid data",
                      std::make_error_code(std::errc::io_error));
    }
    if (!writeToFile(kPackedRulesFile, *packed)) {
        return failed("FileHandler decodeRulesFile write error",
                      std::make_error_code(std::errc::io_error));
    }
    // A failed decoding is reported where it happens; "rules" stays as it was.
    const bool unpacked = compressionDecodeFile(kPackedRulesFile, kRulesFile, kCompressionLZFSE);
    // A packed copy left behind is reported and replaced by the next unpacking.
    static_cast<void>(removeFile(kPackedRulesFile));
    report(LogLevel::Debug, "Finished decoding", {});
    return unpacked;
}

bool SWFileHandler::compressionDecodeFile(std::string_view source, std::string_view destination,
                                          std::int32_t compression)
{
    const auto input = readFromFile(source);
    if (!input) {
        return failed("FileHandler compressionDecodeFile invalid source data",
                      std::make_error_code(std::errc::io_error));
    }
    // Nothing larger than a store file may be is unpacked: it could not be read back.
    const auto output = decompressedBytes(*input, compression, platform::kMaxStoreFileSize);
    if (!output || output->empty()) {
        return failed("FileHandler compressionDecodefile decoding failed size is 0",
                      std::make_error_code(std::errc::invalid_argument));
    }
    report(LogLevel::Debug, "Original size: " + std::to_string(output->size()), {});
    return replaced(replaceFile(destination, *output), {});
}

bool SWFileHandler::compressionEncodeFile(std::string_view source, std::string_view destination,
                                          std::int32_t compression)
{
    const auto input = readFromFile(source);
    if (!input) {
        return failed("FileHandler compressionEncodefile invalid source data",
                      std::make_error_code(std::errc::io_error));
    }
    const auto output = compressedBytes(*input, compression);
    if (!output || output->empty()) {
        return failed("FileHandler compressionEncodefile encoding failed size is 0",
                      std::make_error_code(std::errc::invalid_argument));
    }
    // Logged at error level, though no failure.
    report(LogLevel::Error,
           "Original size: " + std::to_string(input->size()) +
               " - Compressed size: " + std::to_string(output->size()),
           {});
    return replaced(replaceFile(destination, *output), {});
}

} // namespace qm
