#pragma once

namespace qm {

class AppState;
class SWDataDatabase;
class SWDataWrapper;
class SWSearchDatabase;

// The state and the stores of a home with their persistence front end, as a
// page works on them without the application's hub (pictures, benchmarks,
// tests). They outlive whoever holds the set.
struct StoreSet {
    AppState& appState;
    SWDataDatabase& database;
    SWSearchDatabase& searchDatabase;
    SWDataWrapper& dataWrapper;
};

} // namespace qm
