#pragma once

namespace qmtest {

// Runs the interface tests of the program: a temporary home, cloud and
// runtime folder, the application with the main queue on its event loop, the
// appearance and the language from QUILLMERE_APPEARANCE and
// QUILLMERE_LANGUAGE (light and English unless set), animations off; on the
// platform and the session bus the caller has chosen through the environment.
int runInterfaceTests(int argc, char** argv);

} // namespace qmtest
