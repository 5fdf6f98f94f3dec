/*
 * Starts programs through posix_spawn and reaps them by pid. spawnProgram collects the signal
 * attributes and descriptor actions in a SpawnSetup and returns -1 before starting anything if a
 * step fails. waitForChild turns that -1 into its own -1, so the two calls can be chained without
 * a test in between.
 */
#include "Platform/childprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char **environ;

namespace Platform {

namespace {

// Owns a posix_spawn set-up and releases it on every way out.
class SpawnSetup
{
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    // A program that inherits an ignored SIGPIPE writes on into a pipe nobody reads.
    bool resetSignals()
    {
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        // posix_spawn ignores both signal sets unless the two flags are set as well.
        return posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
               posix_spawnattr_setflags(&attributes,
                                        POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }

    bool redirect(int outputFd, bool nullInput)
    {
        if (nullInput &&
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0)
            return false;
        // The child performs these actions in the order they were added. With outputFd 7, 7 is
        // first copied to 1, then 3 and up are closed; the other way round there would be nothing
        // left to copy.
        return posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO) == 0 &&
               posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

pid_t spawnProgram(const char *program, char *const *argv, int outputFd, bool nullInput)
{
    SpawnSetup setup;
    if (!setup.resetSignals() || !setup.redirect(outputFd, nullInput))
        return -1;
    pid_t pid = -1;
    if (posix_spawn(&pid, program, &setup.actions, &setup.attributes, argv, environ) != 0)
        return -1;
    return pid;
}

int waitForChild(pid_t pid)
{
    // waitpid reads 0 and negative values as a group or any child, and could reap one that belongs
    // to other code.
    if (pid <= 0)
        return -1;
    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    return reaped == pid ? status : -1;
}

} // namespace Platform
