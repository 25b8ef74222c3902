#include "platform/FileContents.h"

#include <fstream>
#include <system_error>

namespace platform {

std::optional<std::string> readFileContents(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    std::ifstream stream(file, std::ios::binary | std::ios::ate);
    const auto size = stream.tellg();
    if (!stream || size < 0) {
        return std::nullopt;
    }
    std::string contents(static_cast<std::size_t>(size), '\0');
    stream.seekg(0);
    if (!stream.read(contents.data(), size)) {
        return std::nullopt;
    }
    return contents;
}

} // namespace platform
