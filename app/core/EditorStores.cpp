/*
 * Opens the state from its standard file before the stores are built.
 */
#include "app/core/EditorStores.h"

namespace qm {

EditorStores::EditorStores()
    : m_appState(AppState::open(AppState::stateFilePath()))
{
}

} // namespace qm
