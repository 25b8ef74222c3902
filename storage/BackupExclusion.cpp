/*
 * Writes the backup attribute with setxattr on the path itself. Flag 0 creates or replaces the
 * attribute, and any failure gives false.
 */
#include "storage/BackupExclusion.h"

#include <string_view>
#include <sys/xattr.h>

namespace qm {
namespace {

constexpr const char* kSkipBackupAttribute = "user.xdg.robots.backup";
constexpr std::string_view kSkipBackupValue = "false";

} // namespace

bool excludeFromBackup(const std::filesystem::path& item)
{
    return ::setxattr(item.c_str(), kSkipBackupAttribute, kSkipBackupValue.data(),
                      kSkipBackupValue.size(), 0) == 0;
}

} // namespace qm
