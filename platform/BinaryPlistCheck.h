#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

// Why a binary property list is refused before it is parsed.
enum class BinaryPlistRefusal {
    malformed,       // header, trailer, offsets or lengths out of place
    tooDeep,         // containers nested deeper than the limit
    sharedContainer, // an array, set or dictionary reached twice (or a cycle)
    tooLarge,        // what the references expand to is out of proportion to the file
    zeroCharacter,   // a string holding a zero character
};

std::string_view refusalMessage(BinaryPlistRefusal refusal);

// Walks the object graph of a binary property list ("bplist00", objects,
// offset table, 32-byte trailer) from its top object, without recursion and
// without building anything: every object and reference must lie in the
// file, containers are nested at most maxDepth deep and reached once each,
// and the leaves, counted once per reference, expand to at most a fixed
// multiple of the file's size. So a parser that copies an object each time
// it is referenced does work and takes memory in proportion to the file.
// Nothing when the list passes.
std::optional<BinaryPlistRefusal> checkBinaryPlist(std::span<const std::uint8_t> bytes,
                                                   int maxDepth);

} // namespace platform
