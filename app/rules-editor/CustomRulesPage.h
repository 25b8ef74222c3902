#pragma once

namespace qm {

class AppController;
class MainViewController;

// The custom-rule page ("crViewController") of the main window's detail
// pane, on the application's hub; the caller takes ownership.
MainViewController* makeCustomRulesPage(AppController& hub);

} // namespace qm
