/*
 * Tests BlockerProfile in each of its forms: in-memory fields, copies, keyed archives, the
 * serialized profile record, cloud records, reload checks, the description text, and the
 * bookkeeping done by create, duplicate and remove. sampleProfile gives every integer field a
 * distinct value, so a field stored or read in another's place changes the result. kSwitches lets
 * loops set and read the twelve switches through member pointers in record order. Clock overrides
 * fix "now", which a new profile takes as its addDate.
 */
#include "model/BlockerProfile.h"

#include "RecordingBookkeeping.h"
#include "platform/Clock.h"

#include <regex>
#include <tuple>

#include <gtest/gtest.h>

namespace {

using platform::CKRecord;
using platform::CKRecordID;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::PlistDictionary;
using platform::PlistValue;
using qm::BlockerProfile;
using qm::BlockerProfileType;
using qm::Bytes;

// Tests that construct profiles override the clock with this value; a default profile's addDate
// equals it.
constexpr double kProfileNow = 1700000000.25;

// Packing every field into one tuple lets EXPECT_EQ compare them all at once and print them all on
// a mismatch; the type enters as its raw integer.
auto fieldsOf(const BlockerProfile& p)
{
    return std::make_tuple(p.blockerProfileID(), p.name(), p.atAds(), p.atTracking(), p.atAdHide(),
                           p.wrSVGs(), p.wrImages(), p.wrMedia(), p.wrScripts(), p.wrStylesheets(),
                           p.smMedia(), p.smMediaHide(), p.active(), qm::rawValue(p.type()),
                           p.addDate(), p.modDate(), p.smBanner(), p.smBannerHide());
}

// The twelve switches in the order of the profile record.
const struct {
    const char* key;
    // Called as (profile.*set)(value) and (profile.*get)().
    void (BlockerProfile::*set)(std::int64_t);
    std::int64_t (BlockerProfile::*get)() const;
} kSwitches[] = {
    {"atAds", &BlockerProfile::setAtAds, &BlockerProfile::atAds},
    {"atAdHide", &BlockerProfile::setAtAdHide, &BlockerProfile::atAdHide},
    {"atTracking", &BlockerProfile::setAtTracking, &BlockerProfile::atTracking},
    {"smMedia", &BlockerProfile::setSmMedia, &BlockerProfile::smMedia},
    {"smMediaHide", &BlockerProfile::setSmMediaHide, &BlockerProfile::smMediaHide},
    {"wrSVGs", &BlockerProfile::setWrSVGs, &BlockerProfile::wrSVGs},
    {"wrImages", &BlockerProfile::setWrImages, &BlockerProfile::wrImages},
    {"wrMedia", &BlockerProfile::setWrMedia, &BlockerProfile::wrMedia},
    {"wrScripts", &BlockerProfile::setWrScripts, &BlockerProfile::wrScripts},
    {"wrStylesheets", &BlockerProfile::setWrStylesheets, &BlockerProfile::wrStylesheets},
    {"smBanner", &BlockerProfile::setSmBanner, &BlockerProfile::smBanner},
    {"smBannerHide", &BlockerProfile::setSmBannerHide, &BlockerProfile::smBannerHide},
};

// Every field set, each integer field to a value of its own (switches 1 to 12,
// active 13, type 14) so that a field written or read in another's place shows.
BlockerProfile sampleProfile()
{
    BlockerProfile profile;
    profile.setBlockerProfileID("a1b2c3d4e5");
    // The name has a non-ASCII dash and Arabic letters, so any path that mangles non-ASCII text
    // fails the comparisons.
    profile.setName("Work – عمل");
    std::int64_t value = 1;
    // value runs from 1 to 12 in kSwitches order, so atAds is 1, smMedia 4 and smBannerHide 12.
    for (const auto& named : kSwitches) {
        (profile.*named.set)(value++);
    }
    profile.setActive(13);
    profile.setType(static_cast<BlockerProfileType>(14));
    // The dates carry fractions so the archive test can show that the fractions are dropped.
    profile.setAddDate(1617181920.75);
    profile.setModDate(1617189999.5);
    return profile;
}

PlistDictionary archiveOf(const BlockerProfile& profile)
{
    // Assumes the archived value is a dictionary; the decoding cases edit its keys directly.
    return *KeyedArchiver::archivedValue(profile).get<PlistDictionary>();
}

std::optional<BlockerProfile> decoded(const PlistDictionary& archive)
{
    return KeyedUnarchiver::unarchivedObject<BlockerProfile>(PlistValue(archive));
}

// Builds a record by hand: the name, then the integers 1, 2, … up to switches. recordOf("Work",
// 10) lacks the two banner switches, while 12 includes them.
Bytes recordOf(const qm::OptString& name, std::size_t switches)
{
    qm::Serializer serializer;
    serializer.setupForWriting();
    serializer.writeString(name);
    for (std::size_t index = 1; index <= switches; ++index) {
        serializer.writeInt(static_cast<std::int64_t>(index));
    }
    return serializer.outputData();
}

TEST(BlockerProfileTest, Defaults)
{
    platform::ScopedClockOverride clock([] { return kProfileNow; });
    const BlockerProfile profile;
    // Both texts are absent, the eleven integers from atAds to active are 0, the raw type is 1,
    // addDate is the overridden now, and modDate and both banner switches are 0.
    EXPECT_EQ(fieldsOf(profile), std::make_tuple(qm::OptString(), qm::OptString(), 0, 0, 0, 0, 0, 0,
                                                 0, 0, 0, 0, 0, 1, kProfileNow, 0.0, 0, 0));
}

TEST(BlockerProfileTest, CopyHasEveryFieldAndIsIndependent)
{
    auto original = sampleProfile();
    auto copy = original.copy();
    EXPECT_EQ(fieldsOf(copy), fieldsOf(original));
    // Changing the copy's name and one switch leaves the original at "Work – عمل" and 1, so a copy
    // shares no state with its source.
    copy.setName("Changed");
    copy.setAtAds(0);
    EXPECT_EQ(original.name(), "Work – عمل");
    EXPECT_EQ(original.atAds(), 1);
}

TEST(BlockerProfileTest, ArchiveKeepsEveryFieldButTheFractionsOfDates)
{
    const auto original = sampleProfile();
    const auto bytes = KeyedArchiver::archivedData(original);
    ASSERT_TRUE(bytes.has_value());
    const auto restored = KeyedUnarchiver::unarchivedObjectFromData<BlockerProfile>(*bytes);
    ASSERT_TRUE(restored.has_value());

    // Only the dates lose their fractions: 1617181920.75 comes back as 1617181920.0.
    auto expected = original.copy();
    expected.setAddDate(1617181920.0);
    expected.setModDate(1617189999.0);
    EXPECT_EQ(fieldsOf(*restored), fieldsOf(expected));
    // The archive stores addDate as an integer value, not a real.
    EXPECT_EQ(*archiveOf(original).find("addDate"), PlistValue(1617181920));
}

TEST(BlockerProfileTest, ArchiveDecoding)
{
    platform::ScopedClockOverride clock([] { return kProfileNow; });
    struct Case {
        const char* name;
        std::function<void(PlistDictionary&)> edit;
        std::function<void(const std::optional<BlockerProfile>&)> check;
    };
    const Case cases[] = {
        {"absent texts stay absent",
         [](PlistDictionary& a) {
             a.remove("blockerProfileID");
             a.remove("name");
         },
         [](const auto& p) {
             ASSERT_TRUE(p);
             EXPECT_FALSE(p->blockerProfileID().has_value());
             EXPECT_FALSE(p->name().has_value());
         }},
        {"empty name stays empty", [](PlistDictionary& a) { a.set("name", ""); },
         [](const auto& p) {
             ASSERT_TRUE(p);
             EXPECT_EQ(p->name(), "");
         }},
        {"missing type, dates and switches give 0",
         [](PlistDictionary& a) {
             // Removing keys yields 0 instead of failing. smBannerHide stays in the archive and
             // keeps the sample's 12, showing that only the removed keys changed.
             for (const auto* key : {"type", "addDate", "modDate", "smBanner", "active"}) {
                 a.remove(key);
             }
         },
         [](const auto& p) {
             ASSERT_TRUE(p);
             EXPECT_EQ(qm::rawValue(p->type()), 0);
             EXPECT_EQ(p->addDate(), 0.0);
             EXPECT_EQ(p->modDate(), 0.0);
             EXPECT_EQ(p->smBanner(), 0);
             EXPECT_EQ(p->active(), 0);
             EXPECT_EQ(p->smBannerHide(), 12);
         }},
        {"switch of the wrong type", [](PlistDictionary& a) { a.set("atAds", "1"); },
         [](const auto& p) { EXPECT_FALSE(p); }},
        {"date of the wrong type", [](PlistDictionary& a) { a.set("addDate", 1.5); },
         [](const auto& p) { EXPECT_FALSE(p); }},
        {"name of the wrong type", [](PlistDictionary& a) { a.set("name", 3); },
         [](const auto& p) { EXPECT_FALSE(p); }},
        {"another class", [](PlistDictionary& a) { a.set("$class", "CustomRule"); },
         [](const auto& p) { EXPECT_FALSE(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a fresh archive, so edits never pile up across cases.
        auto archive = archiveOf(sampleProfile());
        c.edit(archive);
        c.check(decoded(archive));
    }
    // Bytes that are not an archive decode to no profile.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectFromData<BlockerProfile>(Bytes{1, 2, 3}));
}

TEST(BlockerProfileTest, ProfileRecordLayout)
{
    qm::Serializer reader;
    // The record holds the name and the twelve switches in kSwitches order and nothing else. After
    // twelve reads the offset sits at the end with no failed read, so the ID, active, type and
    // dates are not in it.
    reader.setupForReading(sampleProfile().convertToData());
    EXPECT_EQ(reader.readString(), "Work – عمل");
    for (std::int64_t expected = 1; expected <= 12; ++expected) {
        EXPECT_EQ(reader.readInt(), expected);
    }
    EXPECT_EQ(reader.inputOffset(), static_cast<std::int64_t>(reader.inputData()->size()));
    EXPECT_FALSE(reader.failed());
}

TEST(BlockerProfileTest, ProfileRecordReading)
{
    // The clock is fixed because a profile read from a record takes now as its addDate.
    platform::ScopedClockOverride clock([] { return kProfileNow; });
    const struct {
        const char* name;
        Bytes record;
        bool bannerVersion;
        bool readable;
        std::int64_t smBanner;
        std::int64_t smBannerHide;
    } cases[] = {
        {"banner record, banner version", recordOf("Work", 12), true, true, 11, 12},
        {"banner record, older version", recordOf("Work", 12), false, true, 0, 0},
        {"older record, older version", recordOf("Work", 10), false, true, 0, 0},
        {"older record, banner version", recordOf("Work", 10), true, false, 0, 0},
        {"cut short", recordOf("Work", 7), false, false, 0, 0},
        {"empty", Bytes{}, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto profile = BlockerProfile::initWithData(c.record, c.bannerVersion);
        ASSERT_EQ(profile.has_value(), c.readable);
        if (!profile) {
            continue;
        }
        EXPECT_EQ(profile->name(), "Work");
        // The first ten kSwitches entries are the non-banner switches, which recordOf set to 1
        // through 10.
        for (std::size_t index = 0; index < 10; ++index) {
            EXPECT_EQ((*profile.*kSwitches[index].get)(), static_cast<std::int64_t>(index + 1))
                << kSwitches[index].key;
        }
        EXPECT_EQ(profile->smBanner(), c.smBanner);
        EXPECT_EQ(profile->smBannerHide(), c.smBannerHide);
        // Fields the record does not carry take their defaults: absent ID, active 0, standard
        // type, now as addDate, and modDate 0.
        EXPECT_FALSE(profile->blockerProfileID().has_value());
        EXPECT_EQ(profile->active(), 0);
        EXPECT_EQ(profile->type(), BlockerProfileType::standard);
        EXPECT_EQ(profile->addDate(), kProfileNow);
        EXPECT_EQ(profile->modDate(), 0.0);
    }
}

TEST(BlockerProfileTest, ProfileRecordRoundTripKeepsAbsentAndEmptyNames)
{
    // Absent, empty and non-empty names each come back unchanged, and re-serializing gives
    // identical bytes, so the record tells an absent name from an empty one.
    for (const qm::OptString& name : {qm::OptString(), qm::OptString(""), qm::OptString("P")}) {
        auto profile = sampleProfile();
        profile.setName(name);
        const auto restored = BlockerProfile::initWithData(profile.convertToData(), true);
        ASSERT_TRUE(restored.has_value());
        EXPECT_EQ(restored->name(), name);
        EXPECT_EQ(restored->convertToData(), profile.convertToData());
    }
}

TEST(BlockerProfileTest, CloudRecord)
{
    const auto fullRecord = [] {
        CKRecord record("Profiles", CKRecordID{"recordName", "DataZone"});
        record.setObject("name", std::string("Home"));
        record.setObject("blockerProfileID", std::string("a1b2c3d4e5"));
        std::int64_t value = 1;
        for (const auto& named : kSwitches) {
            // The record's switches get 1 to 12 in kSwitches order, the same numbering as
            // sampleProfile.
            record.setObject(named.key, value++);
        }
        record.setObject("active", std::int64_t{1});
        record.setObject("type", std::int64_t{1});
        record.setObject("modDate", 1617189999.5);
        record.setObject("addDate", 1617181920.75);
        return record;
    };
    const auto full = BlockerProfile::initWithRecord(fullRecord());
    EXPECT_EQ(full.blockerProfileID(), "a1b2c3d4e5");
    EXPECT_EQ(full.name(), "Home");
    std::int64_t value = 1;
    for (const auto& named : kSwitches) {
        EXPECT_EQ((full.*named.get)(), value++) << named.key;
    }
    EXPECT_EQ(full.active(), 1);
    // A record type of 1 reads back as standard, and the dates keep their fractions here, unlike
    // in the archive.
    EXPECT_EQ(full.type(), BlockerProfileType::standard);
    EXPECT_EQ(full.addDate(), 1617181920.75);
    EXPECT_EQ(full.modDate(), 1617189999.5);

    // In this record only atAds is set, and as the real 1.0; it reads as the integer switch 1, and
    // every absent field gives 0 or an absent text.
    CKRecord older("Profiles", CKRecordID{"a1b2c3d4e5", "DataZone"});
    older.setObject("atAds", 1.0);
    const auto fromOlder = BlockerProfile::initWithRecord(older);
    EXPECT_EQ(fromOlder.atAds(), 1);
    EXPECT_EQ(fromOlder.smBanner(), 0);
    EXPECT_EQ(fromOlder.smBannerHide(), 0);
    EXPECT_EQ(qm::rawValue(fromOlder.type()), 0);
    EXPECT_EQ(fromOlder.addDate(), 0.0);
    EXPECT_FALSE(fromOlder.blockerProfileID().has_value()); // not the record name
    EXPECT_FALSE(fromOlder.name().has_value());
}

TEST(BlockerProfileTest, ReloadIsRequiredForAnySwitch)
{
    // A fresh default pair in each iteration makes exactly one switch differ, and any single
    // switch requires a reload.
    for (const auto& named : kSwitches) {
        const BlockerProfile compiled;
        BlockerProfile changed;
        (changed.*named.set)(1);
        EXPECT_TRUE(compiled.checkReloadRequired(changed)) << named.key;
    }

    const struct {
        const char* name;
        std::function<void(BlockerProfile&)> change;
    } unrelated[] = {
        {"name", [](BlockerProfile& p) { p.setName("Other"); }},
        {"identifier", [](BlockerProfile& p) { p.setBlockerProfileID("other"); }},
        {"active", [](BlockerProfile& p) { p.setActive(1); }},
        {"type", [](BlockerProfile& p) { p.setType(static_cast<BlockerProfileType>(0)); }},
        {"dates",
         [](BlockerProfile& p) {
             p.setAddDate(1);
             p.setModDate(2);
         }},
    };
    // A change to none of these fields alone requires a reload.
    for (const auto& c : unrelated) {
        const BlockerProfile compiled;
        BlockerProfile changed;
        c.change(changed);
        EXPECT_FALSE(compiled.checkReloadRequired(changed)) << c.name;
    }
}

TEST(BlockerProfileTest, Description)
{
    // The description prints the ID, the name, then the switches atAds, atAdHide, atTracking,
    // smMedia, smMediaHide, then smBanner and smBannerHide (11, 12), then the five wr switches (6
    // to 10), then both dates with six decimals, then active.
    EXPECT_EQ(sampleProfile().description(),
              "a1b2c3d4e5 - Work – عمل - 1 - 2 - 3 - 4 - 5 - 11 - 12 - 6 - 7 - 8 - 9 - 10 - "
              "1617181920.750000 - 1617189999.500000 - 13");
    BlockerProfile profile;
    // Setting addDate to 0 fixes the text without a clock override; absent texts print as
    // "(null)".
    profile.setAddDate(0);
    EXPECT_EQ(profile.description(), "(null) - (null) - 0 - 0 - 0 - 0 - 0 - 0 - 0 - 0 - 0 - 0 - 0 "
                                     "- 0 - 0.000000 - 0.000000 - 0");
}

TEST(BlockerProfileBookkeepingTest, CreateNewRegistersTheProfile)
{
    qmtest::RecordingBookkeeping bookkeeping;
    // A new profile is named "New Profile", gets a ten-digit lowercase hexadecimal ID and is not
    // active, and its ID is registered once with the bookkeeping.
    const auto profile = BlockerProfile::createNew(bookkeeping);
    EXPECT_EQ(profile.name(), "New Profile");
    ASSERT_TRUE(profile.blockerProfileID().has_value());
    EXPECT_TRUE(std::regex_match(*profile.blockerProfileID(), std::regex("[0-9a-f]{10}")));
    EXPECT_EQ(profile.active(), 0);
    EXPECT_EQ(profile.type(), BlockerProfileType::standard);
    EXPECT_EQ(bookkeeping.added, std::vector{*profile.blockerProfileID()});
}

TEST(BlockerProfileBookkeepingTest, DuplicateKeepsTheSwitchesUnderAFreshIdentifier)
{
    qmtest::RecordingBookkeeping bookkeeping;
    const auto original = sampleProfile();
    // A duplicate keeps every field except the ID, which is new, and active, which drops to 0;
    // only the new ID is registered.
    const auto duplicate = original.duplicate(bookkeeping);
    auto expected = original.copy();
    expected.setBlockerProfileID(duplicate.blockerProfileID());
    expected.setActive(0);
    EXPECT_EQ(fieldsOf(duplicate), fieldsOf(expected));
    EXPECT_NE(duplicate.blockerProfileID(), original.blockerProfileID());
    EXPECT_EQ(bookkeeping.added, std::vector{*duplicate.blockerProfileID()});
}

TEST(BlockerProfileBookkeepingTest, RemoveForgetsTheSelectionOfItsIdentifier)
{
    qmtest::RecordingBookkeeping bookkeeping;
    BlockerProfile unknown;
    unknown.setBlockerProfileID("unknown");
    // remove passes each profile's ID to the bookkeeping in call order, including an unknown ID
    // and an absent one, and adds nothing.
    unknown.remove(bookkeeping);
    BlockerProfile().remove(bookkeeping);
    EXPECT_EQ(bookkeeping.removed, (std::vector<qm::OptString>{"unknown", std::nullopt}));
    EXPECT_TRUE(bookkeeping.added.empty());
}

} // namespace
