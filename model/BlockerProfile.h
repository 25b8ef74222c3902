#pragma once

#include "model/BlockerTypes.h"
#include "model/RuleBookkeeping.h"
#include "model/Serializer.h"
#include "platform/CKRecord.h"
#include "platform/KeyedArchive.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace qm {

class BlockerProfile;
using BlockerProfilePtr = std::shared_ptr<BlockerProfile>;

// A named set of switches choosing the built-in rule families of a profile.
// Profiles have identity, not value equality: they are shared by reference
// (std::shared_ptr) and matched by blockerProfileID. Copies are explicit
// (copy()); a plain C++ copy would silently split one profile in two.
class BlockerProfile {
public:
    static constexpr std::string_view kArchiveClassName = "BlockerProfile";
    // The profile that exists from the first start.
    static constexpr std::string_view kDefaultProfileID = "defaultProfile";
    static constexpr std::string_view kDefaultProfileName = "Default Profile";

    // No identifier or name, switches and `active` 0, `type` 1, `addDate` now.
    BlockerProfile();
    BlockerProfile(BlockerProfile&&) noexcept = default;
    BlockerProfile& operator=(BlockerProfile&&) noexcept = default;
    BlockerProfile& operator=(const BlockerProfile&) = delete;

    // A new, independent profile with all eighteen fields of this one.
    BlockerProfile copy() const;

    // The keyed archive: every field under its name; the dates as whole
    // seconds. Missing keys decode as absent or 0.
    void encode(platform::KeyedArchiver& archiver) const;
    static std::optional<BlockerProfile> decode(platform::KeyedUnarchiver& unarchiver);

    // The profile record of export files: the name and the twelve switches
    // (the last two, the banner switches, only in the banner version).
    Bytes convertToData() const;
    // A new profile with the name and switches of a profile record; nothing
    // when the record is shorter than its form (banner version or not).
    static std::optional<BlockerProfile> initWithData(std::span<const std::uint8_t> data,
                                                      bool bannerVersion);

    // A profile from its cloud record of type "Profiles": every field from its
    // key (the identifier from "blockerProfileID", not the record name);
    // missing keys give absent or 0.
    static BlockerProfile initWithRecord(const platform::CKRecord& record);
    // Sets every key of the profile's cloud record from this profile's
    // fields: texts (none when absent), integers, "modDate" and "addDate" as
    // doubles.
    void encodeRecordFields(platform::CKRecord& record) const;

    std::string description() const;

    // A new profile, "New Profile" with a fresh identifier, entered in the
    // bookkeeping with no selected custom rule.
    static BlockerProfile createNew(RuleBookkeeping& bookkeeping);
    // Names the profile "New Profile" and gives it a fresh identifier.
    void generate();
    // A copy with a fresh identifier (made by createNew()) and `active` 0.
    BlockerProfile duplicate(RuleBookkeeping& bookkeeping) const;
    // Forgets the profile's custom-rule selection in the bookkeeping.
    void remove(RuleBookkeeping& bookkeeping) const;
    // Whether the other version of this profile switches any rule family
    // differently, so the compiled rules must be reloaded.
    bool checkReloadRequired(const BlockerProfile& other) const;

    const OptString& blockerProfileID() const { return m_blockerProfileID; }
    void setBlockerProfileID(OptString value) { m_blockerProfileID = std::move(value); }
    const OptString& name() const { return m_name; }
    void setName(OptString value) { m_name = std::move(value); }
    std::int64_t atAds() const { return m_atAds; }
    void setAtAds(std::int64_t value) { m_atAds = value; }
    std::int64_t atTracking() const { return m_atTracking; }
    void setAtTracking(std::int64_t value) { m_atTracking = value; }
    std::int64_t atAdHide() const { return m_atAdHide; }
    void setAtAdHide(std::int64_t value) { m_atAdHide = value; }
    std::int64_t wrSVGs() const { return m_wrSVGs; }
    void setWrSVGs(std::int64_t value) { m_wrSVGs = value; }
    std::int64_t wrImages() const { return m_wrImages; }
    void setWrImages(std::int64_t value) { m_wrImages = value; }
    std::int64_t wrMedia() const { return m_wrMedia; }
    void setWrMedia(std::int64_t value) { m_wrMedia = value; }
    std::int64_t wrScripts() const { return m_wrScripts; }
    void setWrScripts(std::int64_t value) { m_wrScripts = value; }
    std::int64_t wrStylesheets() const { return m_wrStylesheets; }
    void setWrStylesheets(std::int64_t value) { m_wrStylesheets = value; }
    std::int64_t smMedia() const { return m_smMedia; }
    void setSmMedia(std::int64_t value) { m_smMedia = value; }
    std::int64_t smMediaHide() const { return m_smMediaHide; }
    void setSmMediaHide(std::int64_t value) { m_smMediaHide = value; }
    std::int64_t active() const { return m_active; }
    void setActive(std::int64_t value) { m_active = value; }
    BlockerProfileType type() const { return m_type; }
    void setType(BlockerProfileType value) { m_type = value; }
    double addDate() const { return m_addDate; }
    void setAddDate(double value) { m_addDate = value; }
    double modDate() const { return m_modDate; }
    void setModDate(double value) { m_modDate = value; }
    std::int64_t smBanner() const { return m_smBanner; }
    void setSmBanner(std::int64_t value) { m_smBanner = value; }
    std::int64_t smBannerHide() const { return m_smBannerHide; }
    void setSmBannerHide(std::int64_t value) { m_smBannerHide = value; }

private:
    BlockerProfile(const BlockerProfile&) = default;

    struct NamedSwitch {
        std::string_view key;
        std::int64_t BlockerProfile::*field;
    };
    // The twelve switches in the order of the profile record; the banner
    // switches come last.
    static const std::array<NamedSwitch, 12> kSwitches;

    OptString m_blockerProfileID;
    OptString m_name;
    std::int64_t m_atAds = 0;
    std::int64_t m_atTracking = 0;
    std::int64_t m_atAdHide = 0;
    std::int64_t m_wrSVGs = 0;
    std::int64_t m_wrImages = 0;
    std::int64_t m_wrMedia = 0;
    std::int64_t m_wrScripts = 0;
    std::int64_t m_wrStylesheets = 0;
    std::int64_t m_smMedia = 0;
    std::int64_t m_smMediaHide = 0;
    std::int64_t m_active = 0;
    BlockerProfileType m_type = BlockerProfileType::standard;
    double m_addDate = 0;
    double m_modDate = 0;
    std::int64_t m_smBanner = 0;
    std::int64_t m_smBannerHide = 0;
};

} // namespace qm
