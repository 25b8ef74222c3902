/*
 * Holds one custom rule and moves it between its carriers: a keyed archive (also used for the
 * pasteboard), a cloud record, a compact positional data form and a shared rule. Static tables of
 * member pointers drive each carrier. kTextFields and kIntegerFields pair keys with fields for the
 * archive and the record, and kRecordItems fixes the field order of the data form. Integer-like
 * members go through getter and setter pairs made by integerField, which widen to and narrow from
 * int64. Hashing and equality compare tuples of fields in which absent and empty texts are alike.
 * The hash leaves out the rule's identity, name, profile, type and dates.
 */
#include "model/CustomRule.h"

#include "model/DateUtilities.h"
#include "model/FormatSpecifiers.h"
#include "model/SWSharedCustomRule.h"

#include <algorithm>
#include <tuple>
#include <type_traits>

namespace qm {
namespace {

// Absent and empty texts count alike in hashes and comparisons.
std::string_view textOf(const OptString& text)
{
    // Both std::nullopt and "" become an empty view, so a rule without a filter compares equal to
    // one whose filter is "".
    return text ? std::string_view(*text) : std::string_view();
}

// The texts as "%@" prints them, an empty one as a missing one ("(null)").
template <typename... Fields> std::string joinedWithDashes(const std::tuple<Fields...>& fields)
{
    // Integers are written with to_string and texts through validateData and formatObject, joined
    // by "-" in tuple order. Reordering hashFields therefore changes every hash string.
    std::string joined;
    bool first = true;
    std::apply(
        [&](const auto&... field) {
            const auto append = [&](const auto& value) {
                if (!first) {
                    joined += '-';
                }
                first = false;
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string_view>) {
                    joined += formatObject(CustomRule::validateData(std::string(value)));
                } else {
                    joined += std::to_string(value);
                }
            };
            (append(field), ...);
        },
        fields);
    return joined;
}

} // namespace

// Field is a pointer to member and Value is that member's type. get widens the member to int64 and
// set narrows it back with static_cast, so the int64-based enums carry any stored value unchanged.
template <auto Field> constexpr CustomRule::IntegerField CustomRule::integerField()
{
    using Value = std::remove_cvref_t<decltype(std::declval<CustomRule&>().*Field)>;
    return {[](const CustomRule& rule) { return static_cast<std::int64_t>(rule.*Field); },
            [](CustomRule& rule, std::int64_t value) { rule.*Field = static_cast<Value>(value); }};
}

// The keys are shared by the keyed archive and the cloud record. Renaming one means archives and
// records stored under the old key no longer yield that field.
const std::array<CustomRule::NamedField<CustomRule::TextField>, 9> CustomRule::kTextFields = {{
    {"ruleID", &CustomRule::m_ruleID},
    {"selector", &CustomRule::m_selector},
    {"filter", &CustomRule::m_filter},
    {"resources", &CustomRule::m_resources},
    {"loads", &CustomRule::m_loads},
    {"blockerProfileID", &CustomRule::m_blockerProfileID},
    {"ruleName", &CustomRule::m_ruleName},
    {"filterDomain", &CustomRule::m_filterDomain},
    {"domains", &CustomRule::m_domains},
}};

const std::array<CustomRule::NamedField<CustomRule::IntegerField>, 8> CustomRule::kIntegerFields = {
    {
        {"blocker", integerField<&CustomRule::m_blocker>()},
        {"action", integerField<&CustomRule::m_action>()},
        {"domainType", integerField<&CustomRule::m_domainType>()},
        {"filterSensitive", integerField<&CustomRule::m_filterSensitive>()},
        {"regularExpression", integerField<&CustomRule::m_regularExpression>()},
        {"ruleType", integerField<&CustomRule::m_ruleType>()},
        {"active", integerField<&CustomRule::m_active>()},
        {"filterInfo", integerField<&CustomRule::m_filterInfo>()},
    }};

// The data form has no keys: position alone identifies each field, so inserting or reordering
// items makes stored data decode into the wrong members. ruleID, blockerProfileID, ruleType and
// both dates are not carried.
const std::array<std::variant<CustomRule::TextField, CustomRule::IntegerField>, 14>
    CustomRule::kRecordItems = {
        &CustomRule::m_ruleName,
        integerField<&CustomRule::m_blocker>(),
        integerField<&CustomRule::m_action>(),
        &CustomRule::m_selector,
        &CustomRule::m_filter,
        &CustomRule::m_resources,
        &CustomRule::m_loads,
        integerField<&CustomRule::m_domainType>(),
        integerField<&CustomRule::m_filterSensitive>(),
        integerField<&CustomRule::m_regularExpression>(),
        &CustomRule::m_filterDomain,
        integerField<&CustomRule::m_active>(),
        integerField<&CustomRule::m_filterInfo>(),
        &CustomRule::m_domains,
};

CustomRule::CustomRule()
    : CustomRule(currentTimestamp())
{
}

// 0 lies outside the named actions, so isKnownAction is false until an action is set.
CustomRule::CustomRule(double addDate)
    : m_addDate(addDate)
{
    // A rule not yet given an action.
    m_action = static_cast<BlockerAction>(0);
}

// The copy is marked created whatever its source was, including an imported rule.
CustomRule CustomRule::copy() const
{
    CustomRule copy(*this);
    copy.m_ruleType = CustomRuleType::created;
    return copy;
}

void CustomRule::encode(platform::KeyedArchiver& archiver) const
{
    for (const auto& [key, field] : kTextFields) {
        archiver.encodeString(key, this->*field);
    }
    for (const auto& [key, field] : kIntegerFields) {
        archiver.encodeInteger(key, field.get(*this));
    }
    archiver.encodeDouble("addDate", m_addDate);
    archiver.encodeDouble("modDate", m_modDate);
}

// Starts from a default rule but overwrites every field. Missing integers and dates become 0, so
// this path never returns std::nullopt.
std::optional<CustomRule> CustomRule::decode(platform::KeyedUnarchiver& unarchiver)
{
    CustomRule rule;
    for (const auto& [key, field] : kTextFields) {
        rule.*field = unarchiver.decodeString(key);
    }
    for (const auto& [key, field] : kIntegerFields) {
        field.set(rule, unarchiver.decodeInteger(key).value_or(0));
    }
    rule.m_addDate = unarchiver.decodeDouble("addDate").value_or(0);
    rule.m_modDate = unarchiver.decodeDouble("modDate").value_or(0);
    return rule;
}

// A name matches only if it is a table key and its field also appears in kRecordItems. For
// example, "ruleName" gives text and "active" gives integer, while "ruleID" and "ruleType" give
// none. Integer fields match by getter, which is the same for every integerField call on one
// member.
std::optional<CustomRule::RecordFieldKind> CustomRule::recordFieldKind(std::string_view name)
{
    const auto inRecord = [](const auto& isField) {
        return std::any_of(kRecordItems.begin(), kRecordItems.end(), isField);
    };
    for (const auto& entry : kTextFields) {
        const auto& field = entry.field;
        if (entry.key == name && inRecord([&](const auto& item) {
                const auto* text = std::get_if<TextField>(&item);
                return text && *text == field;
            })) {
            return RecordFieldKind::text;
        }
    }
    for (const auto& entry : kIntegerFields) {
        const auto& field = entry.field;
        if (entry.key == name && inRecord([&](const auto& item) {
                const auto* integer = std::get_if<IntegerField>(&item);
                return integer && integer->get == field.get;
            })) {
            return RecordFieldKind::integer;
        }
    }
    return std::nullopt;
}

Bytes CustomRule::convertToData() const
{
    Serializer serializer;
    serializer.setupForWriting();
    // Writes the items in table order, texts as strings and the rest as integers; initWithData
    // must read them back in the same order.
    for (const auto& item : kRecordItems) {
        if (const auto* text = std::get_if<TextField>(&item)) {
            serializer.writeString(this->**text);
        } else {
            serializer.writeInt(std::get<IntegerField>(item).get(*this));
        }
    }
    return serializer.outputData();
}

std::optional<CustomRule> CustomRule::initWithData(std::span<const std::uint8_t> data)
{
    Serializer serializer;
    serializer.setupForReading(Bytes(data.begin(), data.end()));
    CustomRule rule;
    for (const auto& item : kRecordItems) {
        if (const auto* text = std::get_if<TextField>(&item)) {
            rule.** text = serializer.readString();
        } else {
            std::get<IntegerField>(item).set(rule, serializer.readInt());
        }
    }
    // Failure is checked once after every read, so a short or corrupt payload rejects the whole
    // rule rather than keeping the fields read so far.
    if (serializer.failed()) {
        return std::nullopt;
    }
    // A rule rebuilt from this form is marked imported, since ruleType is not part of the payload.
    rule.m_ruleType = CustomRuleType::imported;
    return rule;
}

CustomRule CustomRule::initWithRecord(const platform::CKRecord& record)
{
    CustomRule rule;
    for (const auto& [key, field] : kTextFields) {
        rule.*field = record.stringForKey(key);
    }
    for (const auto& [key, field] : kIntegerFields) {
        field.set(rule, record.integerForKey(key).value_or(0));
    }
    // Reads the modification date under the same "modData" key that encodeRecordFields writes;
    // changing one side alone loses the date. Missing integers and dates become 0.
    rule.m_modDate = record.doubleForKey("modData").value_or(0);
    rule.m_addDate = record.doubleForKey("addDate").value_or(0);
    return rule;
}

void CustomRule::encodeRecordFields(platform::CKRecord& record) const
{
    for (const auto& [key, field] : kTextFields) {
        record.setString(key, this->*field);
    }
    for (const auto& [key, field] : kIntegerFields) {
        record.setObject(key, field.get(*this));
    }
    record.setObject("modData", m_modDate);
    record.setObject("addDate", m_addDate);
}

// Applies the body first, then the identity and name fields, then setCustomRuleFields. Anything
// the later calls set overrides what setBody put in the same members.
CustomRule CustomRule::initWithSharedCustomRule(const SWSharedCustomRule& shared)
{
    CustomRule rule;
    rule.setBody(shared.body());
    rule.m_ruleID = shared.ruleID();
    rule.m_addDate = shared.addDate();
    rule.m_blockerProfileID = shared.blockerProfileID();
    rule.m_ruleName = shared.ruleName();
    rule.setCustomRuleFields(shared.customRuleFields());
    return rule;
}

// Reads and writes the same single type, so a copied rule pastes back as a rule.
std::vector<std::string_view> CustomRule::writableTypesForPasteboard()
{
    return {kPasteboardType};
}

std::vector<std::string_view> CustomRule::readableTypesForPasteboard()
{
    return {kPasteboardType};
}

// Ignores the type argument because only one type is offered; the data is the keyed archive
// written by encode.
std::optional<platform::PlistData> CustomRule::pasteboardPropertyListForType(std::string_view) const
{
    return platform::KeyedArchiver::archivedData(*this);
}

std::optional<CustomRule>
CustomRule::initWithPasteboardPropertyList(std::span<const std::uint8_t> data, std::string_view)
{
    return platform::KeyedUnarchiver::unarchivedObjectFromData<CustomRule>(data);
}

// Content only: a rule saved in two profiles or under two names hashes alike, because ruleID,
// blockerProfileID, ruleName, ruleType and both dates are not included.
auto CustomRule::hashFields() const
{
    return std::make_tuple(rawValue(m_blocker), rawValue(m_action), textOf(m_selector),
                           textOf(m_filter), textOf(m_resources), textOf(m_loads),
                           rawValue(m_domainType), m_filterSensitive, m_regularExpression, m_active,
                           textOf(m_filterDomain), textOf(m_domains), rawValue(m_filterInfo));
}

// Adds the profile, name and type to the hash fields but still ignores ruleID and both dates.
auto CustomRule::equalityFields() const
{
    return std::make_tuple(rawValue(m_blocker), rawValue(m_action), textOf(m_selector),
                           textOf(m_filter), textOf(m_resources), textOf(m_loads),
                           rawValue(m_domainType), textOf(m_blockerProfileID), textOf(m_ruleName),
                           m_filterSensitive, m_regularExpression, rawValue(m_ruleType), m_active,
                           textOf(m_filterDomain), textOf(m_domains), rawValue(m_filterInfo));
}

std::string CustomRule::computeHash() const
{
    return joinedWithDashes(hashFields());
}

// Compares the same fields as computeHash, without building the strings.
bool CustomRule::checkSameHash(const CustomRule& other) const
{
    return hashFields() == other.hashFields();
}

bool CustomRule::isEqual(const CustomRule& other) const
{
    return equalityFields() == other.equalityFields();
}

// An empty string becomes std::nullopt; an absent text stays absent and any other text is returned
// unchanged.
OptString CustomRule::validateData(const OptString& text)
{
    return text && !text->empty() ? text : std::nullopt;
}

std::string CustomRule::description() const
{
    // Integer-like fields print as int64 values, texts go through formatObject and dates through
    // formatDouble.
    const auto integer = [](auto value) {
        return std::to_string(static_cast<std::int64_t>(value));
    };
    return "ruleName: " + formatObject(m_ruleName) + " - ruleID: " + formatObject(m_ruleID) +
           " - blocker: " + integer(m_blocker) + " - action: " + integer(m_action) +
           " - selector: " + formatObject(m_selector) + " - filter: " + formatObject(m_filter) +
           " - resources: " + formatObject(m_resources) + " - loads: " + formatObject(m_loads) +
           " - domainType: " + integer(m_domainType) + " - addDate: " + formatDouble(m_addDate) +
           " - blockerProfileID: " + formatObject(m_blockerProfileID) +
           " - ruleName: " + formatObject(m_ruleName) +
           " - filterSensitive: " + integer(m_filterSensitive) +
           " - modDate: " + formatDouble(m_modDate) +
           " - regularExpression: " + integer(m_regularExpression) +
           " - ruleType: " + integer(m_ruleType) + " - active: " + integer(m_active) +
           " - filterDomain: " + formatObject(m_filterDomain) +
           " - domains: " + formatObject(m_domains) + " - filterInfo: " + integer(m_filterInfo) +
           " - addDate: " + formatDouble(m_addDate);
}

} // namespace qm
