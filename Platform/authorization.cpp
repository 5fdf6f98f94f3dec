#include "Platform/authorization.h"

#include "Platform/authorizationagent.h"
#include "Platform/childprocess.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The rights granted to a reference. Calls on one reference from several threads are
// the caller's fault, but they must not corrupt it.
struct AuthorizationOpaqueRef
{
    std::mutex mutex;
    std::vector<Platform::AuthorizationRight> held;

    bool holds(const Platform::AuthorizationRight &right)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(held.begin(), held.end(), right) != held.end();
    }

    // A granted request adds its items; a refused one drops them, so rights that have
    // lapsed are not used again once a request has found that out.
    void record(const std::vector<Platform::AuthorizationRight> &rights, bool granted)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const Platform::AuthorizationRight &right : rights) {
            held.erase(std::remove(held.begin(), held.end(), right), held.end());
            if (granted)
                held.push_back(right);
        }
    }
};

namespace {

std::mutex childrenMutex;
// The key is the stream's address, which can be reused after fclose, so the pid has to be taken
// before the stream is closed.
std::map<FILE *, pid_t> childrenByPipe;

void rememberChild(FILE *pipe, pid_t pid)
{
    std::lock_guard<std::mutex> lock(childrenMutex);
    childrenByPipe[pipe] = pid;
}

std::vector<char *> toolArgv(const char *pathToTool, char *const *arguments)
{
    std::vector<char *> argv{const_cast<char *>(pathToTool)};
    // A null arguments pointer counts as an empty list and gives {path, null}; {"-c", null} gives
    // {path, "-c", null}. The strings are borrowed, so they must outlive the spawn.
    for (char *const *argument = arguments; argument && *argument; ++argument)
        argv.push_back(*argument);
    argv.push_back(nullptr);
    return argv;
}

// False when an item has no name, or a value length without a value.
bool toRequest(const AuthorizationRights &rights, AuthorizationFlags flags,
               Platform::AuthorizationRequest &request)
{
    request.flags = flags;
    for (uint32_t i = 0; i < rights.count; ++i) {
        const AuthorizationItem &item = rights.items[i];
        if (!item.name || (item.valueLength > 0 && !item.value))
            return false;
        const char *value = static_cast<const char *>(item.value);
        request.rights.push_back({item.name, std::string(value, value ? item.valueLength : 0)});
    }
    return true;
}

pid_t spawnTool(const char *pathToTool, char *const *arguments, int outputFd)
{
    std::vector<char *> argv = toolArgv(pathToTool, arguments);
    return Platform::spawnProgram(pathToTool, argv.data(), outputFd, true);
}

// The tool runs only under the admin right for its own path: held by the reference, or
// obtained now from the agent without interaction.
bool mayExecute(AuthorizationRef authorization, const char *pathToTool)
{
    Platform::AuthorizationRequest request{{{kAuthorizationRightExecute, pathToTool}},
                                           kAuthorizationFlagExtendRights};
    if (authorization->holds(request.rights.front()))
        return true;
    const bool granted =
        Platform::authorizationAgent().requestRights(request) == errAuthorizationSuccess;
    authorization->record(request.rights, granted);
    return granted;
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
    // The wait status is dropped: success means that the tool was started, not that it exited with
    // 0.
    Platform::waitForChild(pid);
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
        // Creation with rights is all or nothing: a refusal frees the new reference, nulls the
        // caller's pointer and passes on the status.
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
    Platform::AuthorizationRequest request;
    if (!toRequest(*rights, flags, request))
        return errAuthorizationInvalidSet;
    const OSStatus status = Platform::authorizationAgent().requestRights(request);
    authorization->record(request.rights, status == errAuthorizationSuccess);
    return status;
}

OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char *pathToTool,
                                            AuthorizationFlags, char *const *arguments,
                                            FILE **communicationsPipe)
{
    if (!authorization)
        return errAuthorizationInvalidRef;
    if (!pathToTool || !*pathToTool)
        return errAuthorizationInvalidPointer;
    if (communicationsPipe)
        *communicationsPipe = nullptr;
    if (!mayExecute(authorization, pathToTool))
        return errAuthorizationDenied;
    if (!communicationsPipe)
        return executeWithoutPipe(pathToTool, arguments);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return errAuthorizationToolExecuteFailure;
    const pid_t pid = spawnTool(pathToTool, arguments, fds[1]);
    close(fds[1]);
    FILE *stream = pid < 0 ? nullptr : fdopen(fds[0], "r");
    if (!stream) {
        close(fds[0]);
        if (pid >= 0)
            Platform::waitForChild(pid);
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
    // Copied out before erase invalidates the iterator; a second call for the same stream gives
    // -1.
    const pid_t pid = child->second;
    childrenByPipe.erase(child);
    return pid;
}
