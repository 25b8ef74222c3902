#pragma once

#include "model/BlockerTypes.h"
#include "model/CustomRuleFields.h"
#include "model/FileOption.h"
#include "model/RuleBody.h"
#include "model/RuleBookkeeping.h"
#include "model/Serializer.h"
#include "platform/CKRecord.h"
#include "platform/KeyedArchive.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm {

class CustomRule;
class SWSharedCustomRule;
using CustomRulePtr = std::shared_ptr<CustomRule>;

// One element of a rule list of a file: the data block of a rule record
// (FileOption::customRules) or a content-blocker rule object
// (FileOption::contentBlockerList).
using CustomRuleFileElement = std::variant<Bytes, nlohmann::json>;

// One rule of a profile made by the user. Rules are shared by reference
// (CustomRulePtr) where several holders must see one rule change. Copies are
// explicit: copy() marks the copy as made here (`ruleType` created), which a
// plain C++ copy would not, so the copy constructor is private.
class CustomRule : public RuleBody, public CustomRuleFields {
public:
    static constexpr std::string_view kArchiveClassName = "CustomRule";
    static constexpr std::string_view kPasteboardType = "com.kestrelmoor.Quillmere.CustomRules";
    static constexpr std::string_view kNewRuleName = "New Custom Rule";

    // `blocker` custom, `action` 0, `domainType` 1, `active` 1, `ruleType`
    // created, `filterInfo` 1, `addDate` now; no texts.
    CustomRule();
    // The same with `addDate` given: a rule read back from a store, whose
    // row holds its dates, needs no clock.
    explicit CustomRule(double addDate);
    CustomRule(CustomRule&&) noexcept = default;
    CustomRule& operator=(CustomRule&&) noexcept = default;
    CustomRule& operator=(const CustomRule&) = delete;

    // Every field of this rule, `ruleID` and the dates included, but
    // `ruleType` created.
    CustomRule copy() const;

    // The keyed archive: every field under its name. Missing keys decode as
    // absent or 0; a value of the wrong type fails the whole rule.
    void encode(platform::KeyedArchiver& archiver) const;
    static std::optional<CustomRule> decode(platform::KeyedUnarchiver& unarchiver);

    // The rule record of export files: fourteen fields, without the
    // identifiers, `ruleType` and the dates.
    Bytes convertToData() const;
    // A new rule (`ruleType` imported) from a rule record; nothing when the
    // record is shorter than its fourteen fields.
    static std::optional<CustomRule> initWithData(std::span<const std::uint8_t> data);

    // A rule from its cloud record of type "CustomRules": every field from
    // the key of its name, `modDate` from "modData"; missing keys give absent or 0.
    static CustomRule initWithRecord(const platform::CKRecord& record);
    // Sets every key of the rule's cloud record from this rule's fields:
    // texts (none when absent), integers, "modData" and "addDate" as doubles.
    // The reference to the profile's record is the journal record's business.
    void encodeRecordFields(platform::CKRecord& record) const;

    // The application's copy of a rule made by the toolbar extension: all
    // nineteen fields, one to one.
    static CustomRule initWithSharedCustomRule(const SWSharedCustomRule& shared);

    // The pasteboard form: one rule's secure keyed archive under kPasteboardType.
    static std::vector<std::string_view> writableTypesForPasteboard();
    static std::vector<std::string_view> readableTypesForPasteboard();
    std::optional<platform::PlistData> pasteboardPropertyListForType(std::string_view type) const;
    // Nothing unless the data is the keyed archive of exactly one custom rule.
    static std::optional<CustomRule>
    initWithPasteboardPropertyList(std::span<const std::uint8_t> data, std::string_view type);

    // Content-blocker rule objects: {"action": {...}, "trigger": {...}}.

    // The rule with its websites in the top-URL form ("if-top-url",
    // "unless-top-url"), as rule lists are exported.
    nlohmann::json convertToSafariData2() const;
    // The rule with its websites in the domain-list form ("if-domain",
    // "unless-domain").
    nlohmann::json convertToSafariData() const;
    // A new rule (`regularExpression` 1; no identifier, profile or name) from a
    // rule object in either form. A domain list decides the websites; without
    // one the top-URL form is read back as convertToSafariData2() writes it:
    // patterns that topUrlPattern() makes become the websites (domain type 1
    // or 2), other patterns stay patterns (4 or 5). Nothing when the argument
    // is not an object or a value it holds has the wrong kind; missing keys
    // keep defaults.
    static std::optional<CustomRule> initWithSafariData(const nlohmann::json& data);
    // The same, where a rule for any URL on the specified websites, with no
    // other condition and no selector, is the website-list rule of its action
    // ("block" 5, "ignore-previous-rules" 3, "make-https" 7).
    static std::optional<CustomRule> initWithSafariData2(const nlohmann::json& data);

    // Resource and load kinds: the interface's (localised) names and the stored
    // names, element by element; names in neither table are dropped.
    static std::vector<std::string>
    convertResourcesFromUIToData(const std::vector<std::string>& names);
    static std::vector<std::string>
    convertResourcesFromDataToUI(const std::vector<std::string>& names);
    static std::vector<std::string> convertLoadsFromUIToData(const std::vector<std::string>& names);
    static std::vector<std::string> convertLoadsFromDataToUI(const std::vector<std::string>& names);
    // Whether every piece of `resources` and of `loads` is the stored name of
    // a resource or load kind (as in the browser's format); an unset or empty
    // list is.
    bool hasKnownTypes() const;

    // The rules as elements of a file's rule list, one per rule in order: a
    // data block of the rule record (customRules) or the top-URL rule object
    // (contentBlockerList); no elements for any other option.
    static std::vector<CustomRuleFileElement>
    generateCustomRules(const std::vector<CustomRulePtr>& rules, FileOption fileOption);
    // New rules of the profile from the elements of a file's rule list, in
    // order; none for an option other than customRules and contentBlockerList.
    // Rule records keep their name and state, lose "/?" before the final "$"
    // of an ends-with filter, and leave out the secure actions (7, 8) unless
    // `safariServices`; an element whose record cannot be read gives no rule.
    // Rule objects are named "New Custom Rule"; one that cannot be read fails
    // the whole list (nothing). With `unreadableElements` given, elements of
    // either kind that cannot be read are left out and counted there. Each
    // rule is identified for its action in the profile; a later rule of a
    // website action folds its websites into the first rule of that action.
    static std::optional<std::vector<CustomRulePtr>>
    parseCustomRules(const std::vector<CustomRuleFileElement>& elements,
                     std::string_view blockerProfileID, FileOption fileOption, bool safariServices,
                     std::size_t* unreadableElements = nullptr);
    // New rules of the profile from the rule objects of a content-blocker
    // rule list, read with initWithSafariData2() so that a list this
    // application exported gives its rules back: named "New Custom Rule",
    // identified and folded as parseCustomRules() does, the secure actions
    // left out unless `safariServices`. Objects that cannot be read are left
    // out and counted in `unreadableElements`.
    static std::vector<CustomRulePtr>
    parseContentBlockerList(const std::vector<nlohmann::json>& objects,
                            std::string_view blockerProfileID, bool safariServices,
                            std::size_t& unreadableElements);

    // What the rule does, as text: blocker, action, the filter fields, the
    // website fields and `active`, joined by "-"; absent and empty texts
    // print as "(null)".
    std::string computeHash() const;
    // Whether both rules do the same, field by field (an absent text equals
    // an empty one); unlike their hash texts, no two different rules match.
    bool checkSameHash(const CustomRule& other) const;
    // Whether both rules have the same content, name, profile and kind;
    // `ruleID` and the dates do not count, an absent text equals an empty one.
    bool isEqual(const CustomRule& other) const;
    // The text itself when it has a character, else absent.
    static OptString validateData(const OptString& text);
    std::string description() const;

    // Rule operations.

    // A new rule for the profile, named "New Custom Rule", identified for the
    // action (the profile's fixed identifier for a website action).
    static CustomRule createNew(BlockerAction action, std::string_view blockerProfileID);
    // Names and identifies this rule as createNew() does; `action` is unchanged.
    void generate(BlockerAction action, std::string_view blockerProfileID);
    // A copy for another profile, identified there for its action.
    CustomRule duplicate(std::string_view blockerProfileID) const;
    static std::vector<CustomRulePtr> duplicateCustomRules(const std::vector<CustomRulePtr>& rules,
                                                           std::string_view blockerProfileID);
    // Puts the other rule's websites that this one lacks (exact comparison)
    // before this rule's own, in the other rule's order.
    void mergeCustomRuleDomains(const CustomRule& other);
    // Places pasted rules into a profile: each gets its identifier there; a
    // website rule merges into the profile's rule of its action, or becomes
    // that rule. The rules to store, each once, in order of first use.
    static std::vector<CustomRulePtr>
    pasteCustomRules(const std::vector<CustomRulePtr>& rules,
                     std::map<BlockerAction, CustomRulePtr> websiteCustomRules,
                     std::string_view blockerProfileID);
    // The kinds of the rule record's fields, which carry their archive names.
    enum class RecordFieldKind { text, integer };
    // The kind of the record's field of that name; none for any other name.
    static std::optional<RecordFieldKind> recordFieldKind(std::string_view name);
    // The rules whose action is one of 1 to 8, in order; the others are left
    // out and counted in `leftOut`.
    static std::vector<CustomRulePtr> withKnownActions(std::vector<CustomRulePtr> rules,
                                                       std::size_t& leftOut);
    // Whether any of the rules is active.
    static bool checkReloadRequired(const std::vector<CustomRulePtr>& rules);
    // The profile's running custom-rule number (0 when it has none), counted
    // up in the bookkeeping.
    static std::int64_t getCustomRuleCounter(std::string_view blockerProfileID,
                                             RuleBookkeeping& bookkeeping);

    const OptString& ruleID() const { return m_ruleID; }
    void setRuleID(OptString value) { m_ruleID = std::move(value); }
    double addDate() const { return m_addDate; }
    void setAddDate(double value) { m_addDate = value; }
    const OptString& blockerProfileID() const { return m_blockerProfileID; }
    void setBlockerProfileID(OptString value) { m_blockerProfileID = std::move(value); }
    const OptString& ruleName() const { return m_ruleName; }
    void setRuleName(OptString value) { m_ruleName = std::move(value); }

private:
    CustomRule(const CustomRule&) = default;

    using TextField = OptString CustomRule::*;
    // An integer field, or an enumeration carried as its integer.
    struct IntegerField {
        std::int64_t (*get)(const CustomRule& rule);
        void (*set)(CustomRule& rule, std::int64_t value);
    };
    template <auto Field> static constexpr IntegerField integerField();
    template <typename Field> struct NamedField {
        std::string_view key;
        Field field;
    };
    // The texts and the integers under their archive and cloud-record keys.
    static const std::array<NamedField<TextField>, 9> kTextFields;
    static const std::array<NamedField<IntegerField>, 8> kIntegerFields;
    // The items of the rule record, in order.
    static const std::array<std::variant<TextField, IntegerField>, 14> kRecordItems;

    auto hashFields() const;
    auto equalityFields() const;

    OptString m_ruleID;
    double m_addDate = 0;
    OptString m_blockerProfileID;
    OptString m_ruleName;
};

} // namespace qm
