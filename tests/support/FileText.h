#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace qmtest {

// Writes the text as the whole file, making its folder when missing; throws
// when it cannot be written.
void writeFile(const std::filesystem::path& file, std::string_view contents);
// The file's bytes; "<missing>" when it is not a regular file.
std::string readFile(const std::filesystem::path& file);
// Sets the item's times to a little more than `age` ago (a file left that
// long by a writer); throws when it cannot.
void makeOlderThan(const std::filesystem::path& item, std::chrono::seconds age);
// Leaves a socket file at the path, as a process killed while it listened
// does; throws when it cannot.
void makeSocketFile(const std::filesystem::path& path);

} // namespace qmtest
