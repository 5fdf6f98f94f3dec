#pragma once
// How a child that a benchmark started ended, for the line that says what was wrong.

#include <sys/wait.h>

#include <string>

namespace BrellinBench {

// waitStatus as waitpid reports it, or -1 when the child could not be waited for.
inline bool endedWell(int waitStatus)
{
    return waitStatus != -1 && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
}

inline std::string howItEnded(int waitStatus)
{
    if (waitStatus == -1)
        return "could not be waited for";
    if (WIFSIGNALED(waitStatus))
        return "was ended by signal " + std::to_string(WTERMSIG(waitStatus));
    return "ended with status " + std::to_string(WEXITSTATUS(waitStatus));
}

} // namespace BrellinBench
