#pragma once

#include "app/core/AppServices.h"

#include <cstdint>
#include <string_view>

namespace qm {

// Brings the folders, stores, group defaults and state of an earlier build up
// to date. Each step is chosen by the build the previous run left in the
// application state (`fromBuild`, read as an integer; 0 runs none).
class MigrationController {
public:
    explicit MigrationController(AppServices& services);

    // Every start, before the state is loaded: moves the older ".Data" of
    // Application Support/Quillmere to Documents when only it holds a state.
    void migrateData();
    // In an updated run, after the state is loaded: removes the unpacked
    // built-in rules and every profile's compiled files, migrates the store
    // schemas (builds 1-400), restarts the review wait (1-328) and clears the
    // custom-rule selections (2-269; saved with the state later).
    void processPreMigration();
    // In an updated run, first step of the upgrade work: rewrites the group
    // defaults from the shared status (1-340) and turns the sidebar dark
    // (2-260; saved with the state later).
    void processPostMigration();

    void removeRulesFile();
    void removeProfilesFolder();

    // The leading decimal integer of the text, as a number object reads it
    // ("  42x" is 42); 0 when the text does not begin with one.
    static std::int64_t buildNumber(std::string_view build);

private:
    std::int64_t previousBuild();

    AppServices& m_services;
};

} // namespace qm
