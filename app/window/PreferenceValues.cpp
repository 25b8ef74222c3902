/*
 * Small helpers over the application state. Preferences are read inside state.read and written
 * inside state.update, and the check-box helpers map an integer preference to a checked state
 * (non-zero means on) and store it back as 1 or 0.
 */
#include "app/window/PreferenceValues.h"

#include "app/state/AppState.h"

namespace qm {

std::optional<std::int64_t> preferenceInteger(const AppState& state, std::string_view key)
{
    return state.read([key](const AppStateData& data) -> std::optional<std::int64_t> {
        const auto* value = data.preferences.find(key);
        return value ? value->integerValue() : std::nullopt;
    });
}

void setPreference(AppState& state, std::string_view key, std::int64_t value)
{
    state.update([key, value](AppStateData& data) { data.preferences.set(key, value); });
}

void showPreference(QAbstractButton& checkBox, const AppState& state, std::string_view key)
{
    // A missing or non-numeric preference counts as 0, so the box is off.
    checkBox.setChecked(preferenceInteger(state, key).value_or(0) != 0);
}

void storeCheckBox(AppState& state, std::string_view key, const QAbstractButton& checkBox)
{
    setPreference(state, key, checkBox.isChecked() ? 1 : 0);
    state.saveData();
}

void flipBack(QAbstractButton& checkBox)
{
    checkBox.setChecked(!checkBox.isChecked());
}

} // namespace qm
