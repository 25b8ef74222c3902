/*
 * Stores the remembered rule for each profile in the app state. Reads go through AppState::read,
 * and the lookup gives none when any step is missing or has the wrong type. Writes go through
 * AppState::update, with a save only when asked.
 */
#include "app/rules-editor/SelectionMemory.h"

#include "app/state/AppState.h"

namespace qm {

std::optional<std::string> rememberedRuleID(const AppState& appState,
                                            std::string_view blockerProfileID)
{
    return appState.read([&](const AppStateData& data) -> std::optional<std::string> {
        // Every step checks for null: no "crSelection" key, a value that is not a dictionary, no
        // entry for the profile, or a non-string entry all give none.
        const auto* selection = data.restoration.find("crSelection");
        const auto* entries = selection ? selection->get<platform::PlistDictionary>() : nullptr;
        const auto* entry = entries ? entries->find(blockerProfileID) : nullptr;
        const auto* ruleID = entry ? entry->get<std::string>() : nullptr;
        if (!ruleID) {
            return std::nullopt;
        }
        return *ruleID;
    });
}

void rememberRuleID(AppState& appState, std::string_view blockerProfileID,
                    const std::string& ruleID, bool save)
{
    appState.update(
        [&](AppStateData& data) { data.customRuleSelection().set(blockerProfileID, ruleID); });
    if (save) {
        // Without save, the change stays in memory until the state is saved some other way.
        appState.saveData();
    }
}

} // namespace qm
