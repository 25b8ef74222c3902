#include "model/Serializer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The first bytes choose the sequence of reads (one per byte, cycled); the rest
// is the input. Every read must stay inside the input and the position may only
// move forward within it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t programSize = 1 + data[0] % 8;
    if (size < 1 + programSize)
        return 0;
    const std::uint8_t* program = data + 1;
    qm::Serializer reader;
    reader.setupForReading(qm::Bytes(data + 1 + programSize, data + size));
    const auto inputSize = static_cast<std::int64_t>(size - 1 - programSize);

    for (std::size_t step = 0; step < 256 && !reader.failed(); ++step) {
        const std::int64_t before = reader.inputOffset();
        switch (program[step % programSize] % 3) {
        case 0:
            if (reader.readInt() > 4294967295)
                std::abort();
            break;
        case 1:
            (void)reader.readString();
            break;
        case 2:
            (void)reader.readData();
            break;
        }
        const std::int64_t after = reader.inputOffset();
        if (after > inputSize || (reader.failed() ? after != before : after <= before))
            std::abort();
    }
    return 0;
}
