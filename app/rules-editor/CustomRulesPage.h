#pragma once

#include <memory>

namespace qm {

class AppController;
class InterfaceState;
class MainViewController;

// The custom-rule page ("crViewController") of the main window's detail
// pane, on the application's hub and the windows' interface state; the caller
// takes ownership.
MainViewController* makeCustomRulesPage(AppController& hub,
                                        std::shared_ptr<InterfaceState> interfaceState);

} // namespace qm
