// The rule form's saving: the button's action builds and checks the rule,
// has the browser compile it, stores it and asks for its recompilation; and
// Cancel.

#include "app/core/StoreCommands.h"
#include "app/rules-editor/CRAddViewController.h"
#include "app/rules-editor/CRAddViewControllerDelegate.h"
#include "app/rules-editor/EditorHub.h"
#include "app/rules-editor/NameFilterSection.h"
#include "app/rules-editor/RuleCompileCheck.h"
#include "app/rules-editor/TypesSection.h"
#include "app/rules-editor/WebsitesSection.h"
#include "app/rules-editor/core/RuleBuilder.h"
#include "app/shell/ApplicationLanguage.h"
#include "app/shell/PaneNotifications.h"
#include "model/RuleBody.h"
#include "platform/GlobalQueue.h"
#include "platform/MainQueue.h"

#include <QGuiApplication>

namespace qm {

// Any pending browser check is dropped and the popover is closed before the delegate hears of the
// cancel. The delegate call runs on a later main-queue turn and is skipped if the form is gone by
// then.
void CRAddViewController::cancel()
{
    dropCheck();
    dismissPopover();
    platform::mainQueue().async([self = QPointer(this)] {
        if (self && self->m_delegate) {
            self->m_delegate->customRuleCancelled();
        }
    });
}

void CRAddViewController::dropCheck()
{
    // Bumping the generation makes compileAndSave ignore a check result that is still in flight
    // when it returns.
    ++m_checkGeneration;
    m_checking = false;
    // Resetting m_checkBusy ends the disabling of Add that compileAndSave set up.
    m_checkBusy.reset();
}

void CRAddViewController::addRule()
{
    const auto profile = m_hub.selectedProfile();
    RuleFormInput input;
    // Only an edit hands buildRule the rule being changed; a new rule gets null.
    input.editedRule = m_mode == RuleFormMode::editRule ? m_customRule : nullptr;
    input.action = m_action;
    // Without a selected profile, or with a profile that has no ID, the rule gets an empty profile
    // ID.
    input.blockerProfileID = profile ? profile->blockerProfileID().value_or("") : std::string();
    input.name = m_nameFilter->ruleNameTextField()->text().toStdString();
    input.filterText = m_nameFilter->urlFilterTextField()->text().toStdString();
    input.selectorText = m_nameFilter->selectorTextField()->text().toStdString();
    input.filterFormat = currentCustomRule().filterInfo();
    input.regularExpression = m_filterRegularExpression;
    input.caseSensitive = m_filterCaseSensitive;
    input.checkedResources = m_resourceTypes->checkedTitles();
    input.checkedLoads = m_loadTypes->checkedTitles();
    input.domainType = m_domainType;
    input.domains = domains();
    input.rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;

    auto built = buildRule(input);
    // A fault names the section to mark and an unlocalized message. refuseRule shows the localized
    // message, focuses the field and disables Add.
    if (const auto* fault = std::get_if<RuleFault>(&built)) {
        refuseRule(fault->section, localized(fault->message.c_str()));
        return;
    }
    // Changes to the profile the browser applies wait while its content
    // blocker is switched off.
    if (m_hub.checkSelectedProfileActive() && !m_hub.blockerEnabled()) {
        platform::defaultCenter().post(std::string(notifications::kBlockerAlert), this);
        return;
    }
    // Past the fault check the variant can only hold the rule, so this std::get cannot throw.
    auto rule = std::get<CustomRulePtr>(std::move(built));
    // Only a new rule can ask for the alert. The handler holds the rule by shared pointer, and
    // showRuleAlert as written confirms at once, so compileAndSave runs before addRule returns.
    if (m_mode == RuleFormMode::newRule && asksRuleAlert(*rule)) {
        showRuleAlert(rule->action(), [this, rule](bool confirmed) {
            if (confirmed) {
                compileAndSave(rule);
            }
        });
        return;
    }
    compileAndSave(std::move(rule));
}

void CRAddViewController::showRuleAlert([[maybe_unused]] BlockerAction action,
                                        const std::function<void(bool)>& completionHandler)
{
    // Confirms immediately with true; the action argument is not used.
    if (completionHandler) {
        completionHandler(true);
    }
}

void CRAddViewController::compileAndSave(CustomRulePtr rule)
{
    // dropCheck comes first so a result from an earlier check is discarded.
    dropCheck();
    m_checking = true;
    // m_checking also keeps validateDataForButton from re-enabling Add while the check runs.
    disableWhileBusy(m_checkBusy, {m_createButton});
    const auto generation = m_checkGeneration;
    // The background queue reads its own object made with copy(), not the rule that is later
    // saved.
    auto checked = std::make_shared<CustomRule>(rule->copy());
    platform::globalQueue().async([self = QPointer(this), rule, checked, generation] {
        const CompileCheck check = checkRuleWithBrowser(*checked);
        platform::mainQueue().async([self, rule, check, generation] {
            // A result is dropped if the form is gone or dropCheck ran since the check started.
            // For example, typing moves the generation from 4 to 5, so a reply carrying 4 is
            // ignored.
            if (!self || self->m_checkGeneration != generation) {
                return;
            }
            self->m_checking = false;
            if (check.verdict == CompileCheck::Verdict::rejected) {
                self->browserRefused(*rule, check.message);
            } else {
                self->save(rule);
            }
            // self is checked again because browserRefused or save may have led to the form's
            // deletion.
            if (self) {
                self->m_checkBusy.reset();
            }
        });
    });
}

void CRAddViewController::browserRefused(const CustomRule& rule, const std::string& reason)
{
    const QString message = localized("The browser can't use this rule.");
    // This picks where the error shows. An empty-extension reason on a hide-content rule marks the
    // selector, and other rules that are not website lists mark the URL filter. Website-list rules
    // have neither field, so they get an alert and focus goes to the website table.
    if (reason == kEmptyExtensionReason && rule.action() == BlockerAction::hideContent) {
        refuseRule(FormSection::selector, message);
    } else if (!isWebsiteListAction(rule.action())) {
        refuseRule(FormSection::urlFilter, message);
    } else {
        m_hub.showOkayAlert(message.toStdString(), std::nullopt, [](ModalResponse) {});
        refuseRule(FormSection::none, message);
    }
}

void CRAddViewController::refuseRule(FormSection section, const QString& message)
{
    showErrorMessage(section, message);
    // The focus goes before Add is disabled, which would hand it on.
    QWidget* field = section == FormSection::none
                         ? static_cast<QWidget*>(m_websites->tableView())
                         : static_cast<QWidget*>(m_nameFilter->fieldOf(section));
    // fieldOf may return null, and then only the message and the disabled Add remain.
    if (field) {
        field->setFocus(Qt::OtherFocusReason);
    }
    m_createButton->setEnabled(false);
}

void CRAddViewController::save(const CustomRulePtr& rule)
{
    const auto profile = m_hub.selectedProfile();
    dismissPopover();
    std::optional<ReloadOperation> reload;
    if (m_mode == RuleFormMode::editRule && m_customRule) {
        // An unchanged rule skips the store write and the reload, but the delegate is still told
        // of the update.
        if (!m_customRule->isEqual(*rule)) {
            // The store stamps a rule of its own.
            auto written = std::make_shared<CustomRule>(rule->copy());
            written->setRuleType(rule->ruleType());
            // A refused write returns with the popover already dismissed and Add re-enabled. There
            // is no delegate call and no reload.
            if (!m_hub.storeCommands().updateRules({written})) {
                storeRefused();
                return;
            }
            // A reload is needed only when the stored rule was active and its hash differs from
            // the new one.
            if (isActive(*m_customRule) && !m_customRule->checkSameHash(*rule)) {
                reload = ReloadOperation::update;
            }
        }
        platform::mainQueue().async([self = QPointer(this), rule] {
            if (self && self->m_delegate) {
                self->m_delegate->customRuleUpdated(rule);
            }
        });
    } else {
        if (!m_hub.storeCommands().addRules({rule})) {
            storeRefused();
            return;
        }
        platform::mainQueue().async([self = QPointer(this), rule] {
            if (self && self->m_delegate) {
                self->m_delegate->customRuleAdded(rule);
            }
        });
        if (isActive(*rule)) {
            reload = ReloadOperation::add;
        }
    }
    // Only this rule is reloaded, with notify off. Nothing is reloaded when no profile is
    // selected.
    if (reload && profile) {
        m_hub.reloadProfileRules(profile, ReloadType::customRules, *reload, false, {rule});
    }
}

void CRAddViewController::storeRefused()
{
    // The form stays open on the person's input, to save again; the list
    // keeps what the store holds (the commands told why).
    m_createButton->setEnabled(true);
}

} // namespace qm
