#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Inputs of the LZFSE benchmarks, generated the same on every run.
namespace qmbench::lzfse {

// A rules database of generated block and hiding rules, serialised SQLite of
// at least `bytes` bytes: the kind of file the application ships compressed.
std::vector<std::uint8_t> rulesDatabase(std::size_t bytes);

// The same kind of rules as a JSON content blocker list of `bytes` bytes.
std::vector<std::uint8_t> ruleList(std::size_t bytes);

// Text of English words, sentences and paragraphs, `bytes` bytes long.
std::vector<std::uint8_t> englishText(std::size_t bytes);

// Bytes that do not compress.
std::vector<std::uint8_t> randomBytes(std::size_t bytes);

} // namespace qmbench::lzfse
