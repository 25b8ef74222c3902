/*
 * Adapts AppState to the bookkeeping, sync-switch and rule-settings interfaces. Bookkeeping writes
 * go through AppState::update and are saved right after, while the queries read through AppState
 * without saving.
 */
#include "app/core/AppStateProvider.h"

#include "app/state/AppState.h"

namespace qm {

AppStateProvider::AppStateProvider(AppState& appState)
    : m_appState(appState)
{
}

void AppStateProvider::addProfileSelection(std::string_view blockerProfileID)
{
    // The empty string records the profile with no custom rule chosen yet.
    m_appState.update(
        [&](AppStateData& data) { data.customRuleSelection().set(blockerProfileID, ""); });
    m_appState.saveData();
}

void AppStateProvider::removeProfileSelection(const OptString& blockerProfileID)
{
    // A missing ID skips the removal, but the state is still saved.
    if (blockerProfileID) {
        m_appState.update(
            [&](AppStateData& data) { data.customRuleSelection().remove(*blockerProfileID); });
    }
    m_appState.saveData();
}

std::int64_t AppStateProvider::nextCustomRuleNumber(std::string_view blockerProfileID)
{
    // Post-increment: the stored count is returned and count plus one is stored, so a profile with
    // no counter gets 0, then 1, 2 and so on. A stored value that is not an integer also counts as
    // 0.
    const auto number = m_appState.update([&](AppStateData& data) {
        const auto* stored = data.crCounter.find(blockerProfileID);
        const auto current = stored ? stored->integerValue().value_or(0) : 0;
        data.crCounter.set(blockerProfileID, current + 1);
        return current;
    });
    m_appState.saveData();
    return number;
}

bool AppStateProvider::checkCloudStatus() const
{
    return m_appState.checkCloudStatus();
}

std::string AppStateProvider::activeLanguageRuleSet() const
{
    return m_appState.activeLanguageRuleSet();
}

std::optional<std::int64_t> AppStateProvider::ruleStatistic(std::string_view switchName) const
{
    // Walks rules["stats"][switchName]. A missing level or a stats entry that is not a dictionary
    // gives nothing rather than zero.
    return m_appState.read([&](const AppStateData& data) -> std::optional<std::int64_t> {
        const auto* stats = data.rules.find("stats");
        const auto* dictionary = stats ? stats->get<platform::PlistDictionary>() : nullptr;
        const auto* count = dictionary ? dictionary->find(switchName) : nullptr;
        return count ? count->integerValue() : std::nullopt;
    });
}

} // namespace qm
