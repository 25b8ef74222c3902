/*
 * Reads and writes small files holding one JSON object. Reading reports existence apart from
 * content, so callers can tell a missing file from a malformed one. Writing creates private parent
 * folders and replaces the file whole.
 */
#include "platform/cloudkit/JsonFile.h"

#include "platform/FileContents.h"
#include "platform/PrivateFiles.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace platform::ck {

JsonFileContents readJsonObject(const std::filesystem::path& file)
{
    std::error_code error;
    JsonFileContents contents;
    // symlink_status does not follow links, and with the error_code overload a failed lookup
    // counts as missing instead of throwing.
    contents.exists = std::filesystem::exists(std::filesystem::symlink_status(file, error));
    if (!contents.exists) {
        return contents;
    }
    const auto text = readFileText(file, kMaxSmallFileSize);
    if (!text) {
        return contents;
    }
    // With exceptions off, invalid text parses to a discarded value, which is not an object, so
    // the object stays empty.
    auto object = nlohmann::json::parse(*text, nullptr, false);
    if (object.is_object()) {
        contents.object = std::move(object);
    }
    return contents;
}

bool writeJsonObject(const std::filesystem::path& file, const nlohmann::json& object)
{
    createPrivateFolders(file.parent_path());
    // Compact output; invalid UTF-8 is replaced instead of throwing.
    const auto text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return replaceFileContents(
        file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool hasOnlyKeys(const nlohmann::json& object, std::initializer_list<const char*> keys)
{
    // An empty object passes for any key list.
    return std::all_of(object.items().begin(), object.items().end(), [&](const auto& item) {
        return std::any_of(keys.begin(), keys.end(),
                           [&](const char* key) { return item.key() == key; });
    });
}

} // namespace platform::ck
