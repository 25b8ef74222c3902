#include "platform/compression/LzvnDecoder.h"

#include <cstring>

namespace platform::lzfse {
namespace {

// One LZVN instruction: copy `literals` bytes that follow its opcode bytes,
// then `match` bytes from `distance` back (the previous distance when the
// opcode carries none).
struct Instruction {
    enum class Kind { copy, nop, end, invalid };
    Kind kind = Kind::invalid;
    std::size_t size = 1; // opcode bytes
    std::size_t literals = 0;
    std::size_t match = 0;
    bool hasDistance = false;
    std::size_t distance = 0;
};

// Opcode families, by the bits of the first byte (L literal count, M match
// length - 3, D distance):
//   LLMMMDDD DDDDDDDD           small distance (DDD 0-5)
//   LLMMM110                    previous distance; with LL 0: 0x06 end,
//                               0x0e/0x16 nop, the rest undefined
//   LLMMM111 DDDDDDDD DDDDDDDD  large distance
//   101LLMMM DDDDDDMM DDDDDDDD  medium distance, M has 5 bits
//   1110LLLL / 11100000 LLLLLLLL   literals only (16 + L for the long form)
//   1111MMMM / 11110000 MMMMMMMM   previous distance only (M, 16 + M)
//   0111xxxx                    undefined
// `next` holds the bytes after the opcode byte, valid when size allows.
Instruction decodeOpcode(std::uint8_t op, std::uint8_t next1, std::uint8_t next2)
{
    Instruction in;
    if (op >= 0xe0) {
        const std::size_t count = op & 0x0f;
        in.size = count == 0 ? 2 : 1;
        (op >= 0xf0 ? in.match : in.literals) = count == 0 ? 16 + std::size_t{next1} : count;
        in.kind = Instruction::Kind::copy;
        return in;
    }
    if (op >= 0xa0 && op < 0xc0) {
        in.kind = Instruction::Kind::copy;
        in.size = 3;
        in.literals = (op >> 3) & 3;
        in.match = (static_cast<std::size_t>(op & 7) << 2 | (next1 & 3)) + 3;
        in.hasDistance = true;
        in.distance = std::size_t{next1} >> 2 | std::size_t{next2} << 6;
        return in;
    }
    if (op >= 0x70 && op < 0x80) {
        return in;
    }
    in.literals = op >> 6;
    in.match = ((op >> 3) & 7) + 3;
    switch (op & 7) {
    case 6:
        if (in.literals == 0) {
            in.kind = op == 0x06                   ? Instruction::Kind::end
                      : (op == 0x0e || op == 0x16) ? Instruction::Kind::nop
                                                   : Instruction::Kind::invalid;
            return in;
        }
        break;
    case 7:
        in.size = 3;
        in.hasDistance = true;
        in.distance = std::size_t{next1} | std::size_t{next2} << 8;
        break;
    default:
        in.size = 2;
        in.hasDistance = true;
        in.distance = static_cast<std::size_t>(op & 7) << 8 | next1;
        break;
    }
    in.kind = Instruction::Kind::copy;
    return in;
}

} // namespace

bool decodeLzvnBlock(std::span<const std::uint8_t> payload, BlockOutput& out)
{
    const std::uint8_t* src = payload.data();
    const std::uint8_t* const srcEnd = src + payload.size();
    std::size_t distance = 0;
    while (src < srcEnd) {
        const auto available = static_cast<std::size_t>(srcEnd - src);
        const Instruction in =
            decodeOpcode(src[0], available > 1 ? src[1] : 0, available > 2 ? src[2] : 0);
        switch (in.kind) {
        case Instruction::Kind::end:
            return out.cursor == out.end;
        case Instruction::Kind::invalid:
            return false;
        case Instruction::Kind::nop:
            ++src;
            continue;
        case Instruction::Kind::copy:
            break;
        }
        if (in.size + in.literals > available || in.literals + in.match > out.room()) {
            return false;
        }
        src += in.size;
        std::memcpy(out.cursor, src, in.literals);
        out.cursor += in.literals;
        src += in.literals;
        if (in.hasDistance) {
            distance = in.distance;
        }
        if (in.match > 0) {
            if (distance == 0 || distance > out.produced()) {
                return false;
            }
            copyMatch(out.cursor, distance, in.match);
            out.cursor += in.match;
        }
    }
    return false; // no end-of-stream opcode
}

} // namespace platform::lzfse
