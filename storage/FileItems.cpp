/*
 * Reports whether a path exists, counting any error as absence.
 */
#include "storage/FileItems.h"

#include <system_error>

namespace qm {

bool itemExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace qm
