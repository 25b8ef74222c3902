#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qmtest {

// Writes the text as the whole file, making its folder when missing; throws
// when it cannot be written.
void writeFile(const std::filesystem::path& file, std::string_view contents);
// The file's bytes; "<missing>" when it is not a regular file.
std::string readFile(const std::filesystem::path& file);

} // namespace qmtest
