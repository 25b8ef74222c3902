/*
 * Builds an item provider from a file's text, read up to the rule-list size limit; an unreadable
 * file gives none.
 */
#include "platform/ItemProvider.h"

#include "platform/FileContents.h"

namespace platform {

std::optional<ItemProvider> ItemProvider::withContentsOfFile(const std::filesystem::path& file)
{
    auto contents = readFileText(file, kMaxRuleListFileSize);
    if (!contents) {
        return std::nullopt;
    }
    return ItemProvider(std::move(*contents));
}

} // namespace platform
