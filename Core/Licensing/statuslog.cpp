/*
 * Runs the licence server's own lmutil in the calling thread and captures its standard output in
 * the status log. The property list decides which lmutil is started, and the log is opened before
 * the child because its descriptor becomes the child's output. A failed command can therefore
 * leave an emptied or partial log behind.
 */
#include "Core/Licensing/statuslog.h"

#include "Core/File/filetests.h"
#include "Core/Licensing/serverpaths.h"
#include "Platform/childprocess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace Brellin::Licensing {

namespace {

// Closes the descriptor on every return path; it cannot be copied, since two owners would close
// the same number twice.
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
    // The -1 is tested first because it is no wait status to decode. An exit code of 1 and a death
    // by signal both count as a failed command.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ResultServerCommandFailed;
    File::makeReadWritable(statusLogPath());
    return ResultOk;
}

} // namespace Brellin::Licensing
