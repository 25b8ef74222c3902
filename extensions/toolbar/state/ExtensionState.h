#pragma once

#include "platform/KeyedArchive.h"
#include "storage/SWFileHandler.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The toolbar extension's two settings as they are archived (class
// "ExtensionState"). A flag missing from an archive reads NO.
struct ExtensionSettings {
    static constexpr std::string_view kArchiveClassName = "ExtensionState";

    // The page reload for blocking off was done; the popover clears it when
    // the user turns blocking off.
    bool statusUpdated = false;
    // The toolbar badge with the count of blocked resources is on.
    bool blockingCounter = false;

    void encode(platform::KeyedArchiver& archiver) const;
    static std::optional<ExtensionSettings> decode(platform::KeyedUnarchiver& unarchiver);

    friend bool operator==(const ExtensionSettings&, const ExtensionSettings&) = default;
};

// The extension's settings, kept in the archive "state" of its own
// Application Support ".Data". Every operation may be called from any thread.
class ExtensionState {
public:
    // The archive's file name in the folder.
    static constexpr std::string_view dataFileName = "state";

    // Made once per process, on first use, in the running program's container.
    static ExtensionState& sharedInstance();

    // The settings archived in the folder's "state". Without the file, or
    // with one that cannot be read (logged), the defaults, written at once.
    explicit ExtensionState(SWFileHandler dataFileHandler);

    // statusUpdated NO; blockingCounter YES from services version 5.
    static ExtensionSettings defaultSettings();

    ExtensionSettings settings() const;
    bool statusUpdated() const;
    void setStatusUpdated(bool statusUpdated);
    bool blockingCounter() const;
    void setBlockingCounter(bool blockingCounter);

    bool checkDataExists() const;
    // An empty file, then the settings written into it. Whether both were
    // written; a failure is logged.
    [[nodiscard]] bool createData();
    // The settings archived into the file, replacing it. Whether they were
    // written; a failure is logged and the old file stays.
    [[nodiscard]] bool saveData();
    // The settings the file holds; none when it cannot be read.
    std::optional<ExtensionSettings> loadData() const;
    void removeData();

    // "statusUpdated: %d, blockingCounter: %d".
    std::string description() const;

    // Whether the browser's toolbar-extension services are there in the
    // version: for 0 whether they are there at all (always, here); for any
    // other version whether the browser told one and it is at least that.
    static bool isSafariVersionAvailable(std::int64_t version);
    // The services version the badge needs.
    static constexpr std::int64_t kBadgeServicesVersion = 5;

private:
    // The settings into the file; the caller holds m_mutex.
    [[nodiscard]] bool archiveSettings();

    SWFileHandler m_dataFileHandler;
    mutable std::mutex m_mutex; // the settings, and one write of the file at a time
    ExtensionSettings m_settings;
};

} // namespace qm
