#include "platform/cloudkit/NetworkStatus.h"

#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/JsonFile.h"

namespace platform::ck {

std::filesystem::path networkFile(const std::filesystem::path& home)
{
    return home / "cloud-network.json";
}

std::optional<bool> readNetworkStatus(const std::filesystem::path& home)
{
    const auto contents = readJsonObject(networkFile(home));
    if (!contents.object || !hasOnlyKeys(*contents.object, {"online"})) {
        return std::nullopt;
    }
    const auto online = contents.object->find("online");
    if (online == contents.object->end() || !online->is_boolean()) {
        return std::nullopt;
    }
    return online->get<bool>();
}

bool isNetworkOnline(const std::filesystem::path& home)
{
    if (const auto online = readNetworkStatus(home)) {
        return *online;
    }
    const auto file = networkFile(home);
    if (readJsonObject(file).exists) {
        cloudLog().error("The network file is malformed: " + file.string());
    }
    return true;
}

bool writeNetworkStatus(const std::filesystem::path& home, bool online)
{
    return writeJsonObject(networkFile(home), {{"online", online}});
}

} // namespace platform::ck
