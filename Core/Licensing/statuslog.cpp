#include "Core/Licensing/statuslog.h"

#include "Core/Licensing/serverpaths.h"
#include "Platform/childprocess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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

// Standard input and error stay ours; the wait status, or -1 when it did not start.
int runWithOutput(const std::string &program, const char *const *arguments, int output)
{
    return Platform::waitForChild(Platform::spawnProgram(
        program.c_str(), const_cast<char *const *>(arguments), output, false));
}

// The status log for writing, emptied, or -1 when it cannot be opened. Whoever may write
// the log folder could plant a link or a FIFO there for a root run to follow: a link is
// never followed, and only a regular file is emptied. O_NONBLOCK keeps the open from
// waiting on a FIFO; it is cleared again for lmutil.
int openStatusLog()
{
    const int fd = open(statusLogPath().c_str(),
                        O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat info
    {
    };
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ftruncate(fd, 0) != 0 || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

ResultCode writeServerStatusLog()
{
    std::string directory;
    if (serverInstallDir(directory) != ResultOk)
        return ResultServerNotInstalled;
    const std::string program = directory + "/lmutil";

    const FileDescriptor log(openStatusLog());
    if (log.get() < 0)
        return ResultServerCommandFailed;

    const char *const arguments[] = {program.c_str(), "lmstat", "-S", "brellin", nullptr};
    const int status = runWithOutput(program, arguments, log.get());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ResultServerCommandFailed;
    // On the descriptor: the path may have been replaced meanwhile.
    fchmod(log.get(), 0666);
    return ResultOk;
}

} // namespace Brellin::Licensing
