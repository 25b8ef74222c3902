/*
 * Moves a blocker profile between its forms: the keyed archive, the compact profile record of
 * export files written through Serializer, the cloud record and a description text. The kSwitches
 * table maps each switch key to its member through a pointer-to-member, so the archive, record and
 * cloud paths and the reload check walk one list in one order. Creating, duplicating and removing
 * a profile also update RuleBookkeeping so that its profile selections follow the profiles.
 */
#include "model/BlockerProfile.h"

#include "model/DateUtilities.h"
#include "model/FormatSpecifiers.h"
#include "model/Generator.h"
#include "platform/NumberValue.h"

#include <algorithm>

namespace qm {
namespace {

// Switches of the profile record before the banner switches existed.
constexpr std::size_t kSwitchesBeforeBanners = 10;

// Dates are archived as whole seconds, the fraction dropped.
std::int64_t wholeSeconds(double date)
{
    // A date truncatedInteger cannot turn into an integer is stored as 0; 1617181920.75 becomes
    // 1617181920.
    return platform::truncatedInteger(date).value_or(0);
}

} // namespace

// Order matters: the profile record is read and written by index, and only the first
// kSwitchesBeforeBanners (10) entries exist in the older form, so the two banner switches must
// stay last.
const std::array<BlockerProfile::NamedSwitch, 12> BlockerProfile::kSwitches = {{
    {"atAds", &BlockerProfile::m_atAds},
    {"atAdHide", &BlockerProfile::m_atAdHide},
    {"atTracking", &BlockerProfile::m_atTracking},
    {"smMedia", &BlockerProfile::m_smMedia},
    {"smMediaHide", &BlockerProfile::m_smMediaHide},
    {"wrSVGs", &BlockerProfile::m_wrSVGs},
    {"wrImages", &BlockerProfile::m_wrImages},
    {"wrMedia", &BlockerProfile::m_wrMedia},
    {"wrScripts", &BlockerProfile::m_wrScripts},
    {"wrStylesheets", &BlockerProfile::m_wrStylesheets},
    {"smBanner", &BlockerProfile::m_smBanner},
    {"smBannerHide", &BlockerProfile::m_smBannerHide},
}};

// Only addDate is taken from the clock; every other field keeps its member initialiser.
BlockerProfile::BlockerProfile()
    : m_addDate(currentTimestamp())
{
}

BlockerProfile BlockerProfile::copy() const
{
    // Goes through the private copy constructor, the only way a profile can be copied.
    return BlockerProfile(*this);
}

void BlockerProfile::encode(platform::KeyedArchiver& archiver) const
{
    archiver.encodeString("blockerProfileID", m_blockerProfileID);
    archiver.encodeString("name", m_name);
    for (const auto& [key, field] : kSwitches) {
        archiver.encodeInteger(key, this->*field);
    }
    archiver.encodeInteger("active", m_active);
    archiver.encodeInteger("type", rawValue(m_type));
    // The fraction is lost here, so 1617181920.75 archives and decodes as 1617181920.0.
    archiver.encodeInteger("addDate", wholeSeconds(m_addDate));
    archiver.encodeInteger("modDate", wholeSeconds(m_modDate));
}

std::optional<BlockerProfile> BlockerProfile::decode(platform::KeyedUnarchiver& unarchiver)
{
    // Starting from the default constructor sets addDate to now, but the decoded value, 0 when
    // missing, replaces it below.
    BlockerProfile profile;
    profile.m_blockerProfileID = unarchiver.decodeString("blockerProfileID");
    profile.m_name = unarchiver.decodeString("name");
    for (const auto& [key, field] : kSwitches) {
        profile.*field = unarchiver.decodeInteger(key).value_or(0);
    }
    profile.m_active = unarchiver.decodeInteger("active").value_or(0);
    // Whatever integer is stored is cast to BlockerProfileType as it is; a missing key gives raw
    // value 0.
    profile.m_type = static_cast<BlockerProfileType>(unarchiver.decodeInteger("type").value_or(0));
    profile.m_addDate = static_cast<double>(unarchiver.decodeInteger("addDate").value_or(0));
    profile.m_modDate = static_cast<double>(unarchiver.decodeInteger("modDate").value_or(0));
    // Missing keys all fall back to a value, so this path always returns a profile.
    return profile;
}

Bytes BlockerProfile::convertToData() const
{
    Serializer serializer;
    serializer.setupForWriting();
    // Only the name and switches go into this form; the identifier, active, type and dates do not,
    // and all twelve switches are written, which is the banner version.
    serializer.writeString(m_name);
    for (const auto& [key, field] : kSwitches) {
        serializer.writeInt(this->*field);
    }
    return serializer.outputData();
}

std::optional<BlockerProfile> BlockerProfile::initWithData(std::span<const std::uint8_t> data,
                                                           bool bannerVersion)
{
    Serializer serializer;
    serializer.setupForReading(Bytes(data.begin(), data.end()));
    BlockerProfile profile;
    profile.m_name = serializer.readString();
    // The older form ends after the ten original switches: with bannerVersion false, atAds through
    // wrStylesheets are read and smBanner and smBannerHide stay 0.
    const auto count = bannerVersion ? kSwitches.size() : kSwitchesBeforeBanners;
    for (std::size_t index = 0; index < count; ++index) {
        profile.*kSwitches[index].field = serializer.readInt();
    }
    // failed() is checked once after every read, so a record that runs short at any point yields
    // nothing.
    if (serializer.failed()) {
        return std::nullopt;
    }
    return profile;
}

BlockerProfile BlockerProfile::initWithRecord(const platform::CKRecord& record)
{
    BlockerProfile profile;
    profile.m_name = record.stringForKey("name");
    profile.m_blockerProfileID = record.stringForKey("blockerProfileID");
    for (const auto& [key, field] : kSwitches) {
        profile.*field = record.integerForKey(key).value_or(0);
    }
    profile.m_active = record.integerForKey("active").value_or(0);
    profile.m_type = static_cast<BlockerProfileType>(record.integerForKey("type").value_or(0));
    // Unlike the keyed archive, dates here are doubles, so their fraction survives the cloud round
    // trip.
    profile.m_modDate = record.doubleForKey("modDate").value_or(0);
    profile.m_addDate = record.doubleForKey("addDate").value_or(0);
    return profile;
}

void BlockerProfile::encodeRecordFields(platform::CKRecord& record) const
{
    record.setString("name", m_name);
    record.setString("blockerProfileID", m_blockerProfileID);
    for (const auto& [key, field] : kSwitches) {
        record.setObject(key, this->*field);
    }
    record.setObject("active", m_active);
    record.setObject("type", rawValue(m_type));
    record.setObject("modDate", m_modDate);
    record.setObject("addDate", m_addDate);
}

std::string BlockerProfile::description() const
{
    // The banner switches follow smMediaHide here, not the table order, so this text cannot be
    // driven by kSwitches without changing it.
    std::string text = formatObject(m_blockerProfileID) + " - " + formatObject(m_name);
    for (const auto value :
         {m_atAds, m_atAdHide, m_atTracking, m_smMedia, m_smMediaHide, m_smBanner, m_smBannerHide,
          m_wrSVGs, m_wrImages, m_wrMedia, m_wrScripts, m_wrStylesheets}) {
        text += " - " + std::to_string(value);
    }
    text += " - " + formatDouble(m_addDate) + " - " + formatDouble(m_modDate) + " - " +
            std::to_string(m_active);
    return text;
}

BlockerProfile BlockerProfile::createNew(RuleBookkeeping& bookkeeping)
{
    BlockerProfile profile;
    // generate() has just set the identifier, so the dereference below always finds a value.
    profile.generate();
    bookkeeping.addProfileSelection(*profile.m_blockerProfileID);
    return profile;
}

void BlockerProfile::generate()
{
    m_name = "New Profile";
    m_blockerProfileID = Generator::profileID();
}

BlockerProfile BlockerProfile::duplicate(RuleBookkeeping& bookkeeping) const
{
    auto duplicate = copy();
    // createNew is called only for its fresh identifier and its bookkeeping entry; the profile it
    // makes is thrown away, so the duplicate keeps this profile's name and switches.
    duplicate.m_blockerProfileID = createNew(bookkeeping).m_blockerProfileID;
    duplicate.m_active = 0;
    return duplicate;
}

void BlockerProfile::remove(RuleBookkeeping& bookkeeping) const
{
    bookkeeping.removeProfileSelection(m_blockerProfileID);
}

bool BlockerProfile::checkReloadRequired(const BlockerProfile& other) const
{
    // Only the twelve switches count; name, active, type and dates may differ without a reload,
    // while wrImages going from 0 to 1 returns true.
    return std::any_of(kSwitches.begin(), kSwitches.end(), [&](const NamedSwitch& named) {
        return this->*named.field != other.*named.field;
    });
}

} // namespace qm
