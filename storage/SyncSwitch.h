#pragma once

namespace qm {

// Whether the user has switched sync on; asked anew for every change, never
// cached.
class SyncSwitch {
public:
    virtual ~SyncSwitch() = default;

    virtual bool checkCloudStatus() const = 0;
};

} // namespace qm
