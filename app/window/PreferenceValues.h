#pragma once

#include <QAbstractButton>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

class AppState;

// One preference of the application state read as an integer; none when it
// is missing or not a number.
std::optional<std::int64_t> preferenceInteger(const AppState& state, std::string_view key);
// Sets the preference in memory; the caller saves.
void setPreference(AppState& state, std::string_view key, std::int64_t value);
// A check box on for a non-zero preference, off otherwise.
void showPreference(QAbstractButton& checkBox, const AppState& state, std::string_view key);
// Writes a check box's state as 1 or 0 and saves the state.
void storeCheckBox(AppState& state, std::string_view key, const QAbstractButton& checkBox);
// A check box returned to its former state: the opposite of its current one.
void flipBack(QAbstractButton& checkBox);

} // namespace qm
