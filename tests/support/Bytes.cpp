/*
 * Copies the text's bytes unchanged into a byte vector, one element per character.
 */
#include "support/Bytes.h"

namespace qmtest {

std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace qmtest
