/*
 * Reads, validates and creates the per-home device identity kept in a JSON file.
 * readDeviceIdentity accepts only an object with no keys other than device and token, a nonempty
 * device string, and a token that decodes to exactly 32 bytes. deviceIdentity serialises creation
 * under one process-wide mutex, so concurrent first uses in the same process end up with the
 * identity the first one wrote instead of each writing a new one.
 */
#include "platform/cloudkit/DeviceIdentity.h"

#include "platform/Random.h"
#include "platform/Uuid.h"
#include "platform/cloudkit/CloudLog.h"
#include "platform/cloudkit/HexText.h"
#include "platform/cloudkit/JsonFile.h"

#include <mutex>

namespace platform::ck {
namespace {

std::mutex& creationMutex()
{
    static std::mutex mutex;
    return mutex;
}

DeviceIdentity newIdentity()
{
    DeviceIdentity identity{randomUuidString(), {}};
    // Each random word yields up to four bytes, lowest byte first; 32 bytes take eight words, and
    // the inner bound stops mid-word if the size were not a multiple of four.
    while (identity.pushToken.size() < kPushTokenSize) {
        const auto word = random32();
        for (int shift = 0; shift < 32 && identity.pushToken.size() < kPushTokenSize; shift += 8) {
            identity.pushToken.push_back(static_cast<std::uint8_t>(word >> shift));
        }
    }
    return identity;
}

} // namespace

std::filesystem::path deviceFile(const std::filesystem::path& home)
{
    return home / "cloud-device.json";
}

std::optional<DeviceIdentity> readDeviceIdentity(const std::filesystem::path& home)
{
    const auto contents = readJsonObject(deviceFile(home));
    if (!contents.object || !hasOnlyKeys(*contents.object, {"device", "token"})) {
        return std::nullopt;
    }
    const auto& object = *contents.object;
    const auto device = object.find("device");
    const auto token = object.find("token");
    if (device == object.end() || !device->is_string() ||
        device->get_ref<const std::string&>().empty() || token == object.end() ||
        !token->is_string()) {
        return std::nullopt;
    }
    auto pushToken = bytesFromHex(token->get_ref<const std::string&>());
    if (!pushToken || pushToken->size() != kPushTokenSize) {
        return std::nullopt;
    }
    return DeviceIdentity{device->get<std::string>(), std::move(*pushToken)};
}

std::optional<DeviceIdentity> deviceIdentity(const std::filesystem::path& home)
{
    // The lock covers the read too, so a waiting thread finds the file the first thread has just
    // written.
    std::lock_guard lock(creationMutex());
    if (auto identity = readDeviceIdentity(home)) {
        return identity;
    }
    const auto file = deviceFile(home);
    // exists separates a malformed file, which is logged, from a missing one, which is a silent
    // first use; both are overwritten.
    if (readJsonObject(file).exists) {
        cloudLog().error("The device file is malformed and is made anew: " + file.string());
    }
    auto identity = newIdentity();
    if (!writeJsonObject(
            file, {{"device", identity.deviceID}, {"token", hexFromBytes(identity.pushToken)}})) {
        cloudLog().error("The device file cannot be written: " + file.string());
        // The identity just made is dropped on a write failure, so the next call makes a different
        // one.
        return std::nullopt;
    }
    return identity;
}

} // namespace platform::ck
