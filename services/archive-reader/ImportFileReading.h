#pragma once

#include "model/BlockerTypes.h"

#include <cstddef>
#include <optional>

namespace qm {

enum class ReadStart { currentOffset, fileStart };

// The bytes of a file handed to the service, from the start or its offset to
// its end; the offset is left at the end. Nothing, at once, for anything but a
// regular file (a FIFO, a device, a folder), a read error or more than
// `maxBytes`.
std::optional<Bytes> readImportFile(int descriptor, std::size_t maxBytes, ReadStart start);

} // namespace qm
