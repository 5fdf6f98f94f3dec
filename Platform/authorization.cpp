#include "Platform/authorization.h"

#include "Platform/authorizationagent.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

extern char **environ;

struct AuthorizationOpaqueRef {
};

namespace {

std::mutex childrenMutex;
std::map<FILE *, pid_t> childrenByPipe;

void rememberChild(FILE *pipe, pid_t pid)
{
    std::lock_guard<std::mutex> lock(childrenMutex);
    childrenByPipe[pipe] = pid;
}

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

    // The tool starts with no blocked signal and every signal at its default.
    bool resetSignals()
    {
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        return posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
               posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }

    bool redirect(int outputFd)
    {
        return posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO) == 0 &&
               posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

std::vector<char *> toolArgv(const char *pathToTool, char *const *arguments)
{
    std::vector<char *> argv{const_cast<char *>(pathToTool)};
    for (char *const *argument = arguments; argument && *argument; ++argument)
        argv.push_back(*argument);
    argv.push_back(nullptr);
    return argv;
}

pid_t spawnTool(const char *pathToTool, char *const *arguments, int outputFd)
{
    SpawnSetup setup;
    if (!setup.resetSignals() || !setup.redirect(outputFd))
        return -1;
    std::vector<char *> argv = toolArgv(pathToTool, arguments);
    pid_t pid = -1;
    if (posix_spawn(&pid, pathToTool, &setup.actions, &setup.attributes, argv.data(), environ) != 0)
        return -1;
    return pid;
}

void waitForChild(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

OSStatus executeWithoutPipe(const char *pathToTool, char *const *arguments)
{
    int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0)
        return errAuthorizationToolExecuteFailure;
    pid_t pid = spawnTool(pathToTool, arguments, devNull);
    close(devNull);
    if (pid < 0)
        return errAuthorizationToolExecuteFailure;
    waitForChild(pid);
    return errAuthorizationSuccess;
}

} // namespace

OSStatus AuthorizationCreate(const AuthorizationRights *rights, const AuthorizationEnvironment *,
                             AuthorizationFlags flags, AuthorizationRef *authorization)
{
    if (!authorization)
        return errAuthorizationInvalidPointer;
    if (!Platform::authorizationAgent().createReference())
        return errAuthorizationInternal;
    *authorization = new AuthorizationOpaqueRef;
    if (rights && rights->count > 0) {
        OSStatus status = AuthorizationCopyRights(*authorization, rights, nullptr, flags, nullptr);
        if (status != errAuthorizationSuccess) {
            AuthorizationFree(*authorization, kAuthorizationFlagDefaults);
            *authorization = nullptr;
            return status;
        }
    }
    return errAuthorizationSuccess;
}

OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const AuthorizationRights *rights,
                                 const AuthorizationEnvironment *, AuthorizationFlags flags,
                                 AuthorizationRights **authorizedRights)
{
    if (!authorization)
        return errAuthorizationInvalidRef;
    if (!rights || (rights->count > 0 && !rights->items))
        return errAuthorizationInvalidSet;
    if (authorizedRights)
        *authorizedRights = nullptr;
    const bool interactive = (flags & kAuthorizationFlagInteractionAllowed) != 0;
    return Platform::authorizationAgent().requestRights(*rights, interactive);
}

OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char *pathToTool,
                                            AuthorizationFlags, char *const *arguments,
                                            FILE **communicationsPipe)
{
    if (!authorization)
        return errAuthorizationInvalidRef;
    if (!pathToTool || !*pathToTool)
        return errAuthorizationInvalidPointer;
    if (!communicationsPipe)
        return executeWithoutPipe(pathToTool, arguments);

    *communicationsPipe = nullptr;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return errAuthorizationToolExecuteFailure;
    const pid_t pid = spawnTool(pathToTool, arguments, fds[1]);
    close(fds[1]);
    FILE *stream = pid < 0 ? nullptr : fdopen(fds[0], "r");
    if (!stream) {
        close(fds[0]);
        if (pid >= 0)
            waitForChild(pid);
        return errAuthorizationToolExecuteFailure;
    }
    rememberChild(stream, pid);
    *communicationsPipe = stream;
    return errAuthorizationSuccess;
}

OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags)
{
    if (!authorization)
        return errAuthorizationInvalidRef;
    delete authorization;
    return errAuthorizationSuccess;
}

pid_t AuthorizationTakeProcessId(FILE *communicationsPipe)
{
    std::lock_guard<std::mutex> lock(childrenMutex);
    auto child = childrenByPipe.find(communicationsPipe);
    if (child == childrenByPipe.end())
        return -1;
    const pid_t pid = child->second;
    childrenByPipe.erase(child);
    return pid;
}
