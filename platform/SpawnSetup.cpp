/*
 * Initialises the spawn file actions and attributes so that the started program has an empty
 * signal mask and every signal at its default handling; both are destroyed with the object.
 */
#include "platform/SpawnSetup.h"

#include <csignal>

namespace platform {

SpawnSetup::SpawnSetup()
{
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

SpawnSetup::~SpawnSetup()
{
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
}

} // namespace platform
