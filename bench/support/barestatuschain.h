#pragma once
// The bare counterpart of one status query: the sudo stand-in running "launchctl list"
// under BRELLIN_SYSTEM_ROOT, spawned directly (no helper tool, no rights request), its
// output read to the end and the child reaped. Benchmarks of paths that make one status
// query add it to their bare side.

#include "Platform/childprocess.h"
#include "bench/support/waitstatus.h"
#include "Platform/systemroot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace BrellinBench {

// False when the chain could not be started or did not end with status 0.
inline bool runBareStatusChain()
{
    const std::string sudo = Platform::systemPath("/usr/bin/sudo");
    const std::string launchctl = Platform::systemPath("/bin/launchctl");
    char list[] = "list";
    char *const argv[] = {const_cast<char *>(sudo.c_str()), const_cast<char *>(launchctl.c_str()),
                          list, nullptr};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = Platform::spawnProgram(sudo.c_str(), argv, fds[1], true);
    close(fds[1]);
    char buffer[4096];
    ssize_t length;
    while ((length = read(fds[0], buffer, sizeof buffer)) > 0 || (length < 0 && errno == EINTR)) {
    }
    close(fds[0]);
    return endedWell(Platform::waitForChild(pid));
}

} // namespace BrellinBench
