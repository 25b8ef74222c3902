#include "platform/cloudkit/NetworkStatus.h"

#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/JsonFile.h"

namespace platform::ck {

std::filesystem::path networkFile(const std::filesystem::path& home)
{
    return home / "cloud-network.json";
}

bool isNetworkOnline(const std::filesystem::path& home)
{
    const auto file = networkFile(home);
    const auto contents = readJsonObject(file);
    if (!contents.exists) {
        return true;
    }
    if (contents.object && hasOnlyKeys(*contents.object, {"online"})) {
        const auto online = contents.object->find("online");
        if (online != contents.object->end() && online->is_boolean()) {
            return online->get<bool>();
        }
    }
    cloudLog().error("The network file is malformed: " + file.string());
    return true;
}

bool writeNetworkStatus(const std::filesystem::path& home, bool online)
{
    return writeJsonObject(networkFile(home), {{"online", online}});
}

} // namespace platform::ck
