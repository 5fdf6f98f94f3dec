#pragma once
// Starting and reaping a child process without a shell. Shared by the authorization
// stand-in and by the callers that start programs as the user.

#include <sys/types.h>

namespace Platform {

// Starts program (no PATH search) with argv (argv[0] included, null-terminated) and
// the caller's environment. The child starts with no signal blocked and every signal at
// its default, standard output on outputFd, standard input on /dev/null when nullInput
// (else the caller's), standard error the caller's, and every other descriptor closed.
// Returns the child's pid, or -1 when it could not be started.
pid_t spawnProgram(const char *program, char *const *argv, int outputFd, bool nullInput);

// Waits for exactly that child, through interruptions; its wait status, or -1.
int waitForChild(pid_t pid);

} // namespace Platform
