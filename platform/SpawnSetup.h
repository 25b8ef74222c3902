#pragma once

#include <spawn.h>

namespace platform {

// The file actions and attributes of one posix_spawn, released with the
// object. The program started with them has no signal blocked and the
// default handling of every signal, whatever the spawning thread has.
class SpawnSetup {
public:
    SpawnSetup();
    ~SpawnSetup();
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace platform
