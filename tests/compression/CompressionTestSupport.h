#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qmtest {

// The shared reference folder of LZFSE streams, when this machine has it.
std::optional<std::filesystem::path> lzfseTestdataFolder();

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Lower-case hexadecimal SHA-256.
std::string sha256Hex(const std::vector<std::uint8_t>& bytes);

// Reproducible data of the given kinds.
std::vector<std::uint8_t> generatedText(std::size_t size);
std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed);

} // namespace qmtest
