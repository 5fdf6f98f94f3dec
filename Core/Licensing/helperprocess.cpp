#include "Core/Licensing/helperprocess_p.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

namespace Brellin::Licensing::Detail {

HelperProcess::~HelperProcess()
{
    finish();
    std::free(lineBuffer);
}

bool HelperProcess::start(AuthorizationRef authorization, const std::string &toolPath,
                          const char *const *arguments)
{
    finish();
    FILE *pipe = nullptr;
    const OSStatus status = AuthorizationExecuteWithPrivileges(
        authorization, toolPath.c_str(), kAuthorizationFlagDefaults,
        const_cast<char *const *>(arguments), &pipe);
    if (status != errAuthorizationSuccess || !pipe)
        return false;
    stream = pipe;
    pid = AuthorizationTakeProcessId(pipe);
    return true;
}

bool HelperProcess::readLine(std::string &line)
{
    if (!stream)
        return false;
    const ssize_t length = getline(&lineBuffer, &lineCapacity, stream);
    if (length < 0)
        return false;
    size_t size = static_cast<size_t>(length);
    if (size > 0 && lineBuffer[size - 1] == '\n')
        --size;
    line.assign(lineBuffer, size);
    return true;
}

int HelperProcess::finish()
{
    if (stream) {
        std::fclose(stream);
        stream = nullptr;
    }
    if (pid < 0)
        return -1;
    int status = 0;
    pid_t reaped;
    do {
        reaped = waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    pid = -1;
    return reaped < 0 ? -1 : status;
}

} // namespace Brellin::Licensing::Detail
