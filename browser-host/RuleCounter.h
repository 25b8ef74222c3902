#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qm {

// The number of elements of the top-level JSON array in the text, counted
// without building the document; none when the text is not a JSON array.
std::optional<std::size_t> countTopLevelElements(std::string_view json);

} // namespace qm
