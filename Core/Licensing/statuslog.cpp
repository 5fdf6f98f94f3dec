#include "Core/Licensing/statuslog.h"

#include "Core/File/filetests.h"
#include "Core/Licensing/serverpaths.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char **environ;

namespace Brellin::Licensing {

namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return fd; }

private:
    int fd;
};

// Starts program with its standard output on output; standard input and error stay ours,
// every other descriptor is closed. Returns the wait status, or -1 when it did not start.
int runWithOutput(const std::string &program, const char *const *arguments, int output)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    pid_t pid = -1;
    const bool ready =
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO) == 0 &&
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
        posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    const bool started = ready && posix_spawn(&pid, program.c_str(), &actions, &attributes,
                                              const_cast<char *const *>(arguments), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return -1;
    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    return reaped < 0 ? -1 : status;
}

} // namespace

ResultCode writeServerStatusLog()
{
    std::string directory;
    if (serverInstallDir(directory) != ResultOk)
        return ResultServerNotInstalled;
    const std::string program = directory + "/lmutil";

    const FileDescriptor log(
        open(statusLogPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (log.get() < 0)
        return ResultServerCommandFailed;

    const char *const arguments[] = {program.c_str(), "lmstat", "-S", "brellin", nullptr};
    const int status = runWithOutput(program, arguments, log.get());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ResultServerCommandFailed;
    File::makeReadWritable(statusLogPath());
    return ResultOk;
}

} // namespace Brellin::Licensing
