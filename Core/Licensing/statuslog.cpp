#include "Core/Licensing/statuslog.h"

#include "Core/File/regularfile.h"
#include "Core/Licensing/serverpaths.h"
#include "Platform/childprocess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace Brellin::Licensing {

namespace {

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

    // Whoever may write the log folder could plant a link or a FIFO there for a root run
    // to follow: a link is never followed, and only a regular file is emptied. A second
    // hard link would be a file elsewhere, emptied and opened to all.
    const File::RegularFile log(statusLogPath(), O_WRONLY | O_CREAT | O_NOFOLLOW, 0666);
    if (!log.isOpen() || log.linkCount() > 1 || ftruncate(log.descriptor(), 0) != 0)
        return ResultServerCommandFailed;

    const char *const arguments[] = {program.c_str(), "lmstat", "-S", "brellin", nullptr};
    const int status = runWithOutput(program, arguments, log.descriptor());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ResultServerCommandFailed;
    // On the descriptor: the path may have been replaced meanwhile.
    fchmod(log.descriptor(), 0666);
    return ResultOk;
}

} // namespace Brellin::Licensing
