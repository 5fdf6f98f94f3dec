/*
 * Runs the helper tool with administrator rights and reads its output by line. start opens the
 * pipe and takes the child's pid, readLine reuses one getline buffer for every line, and finish,
 * also called by the destructor, closes and reaps.
 */
#include "Core/Licensing/helperprocess_p.h"

#include "Platform/childprocess.h"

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
        // Closing comes before the wait: a tool still writing then fails on the broken pipe
        // instead of blocking for ever.
        std::fclose(stream);
        stream = nullptr;
    }
    const int status = Platform::waitForChild(pid);
    pid = -1;
    return status;
}

} // namespace Brellin::Licensing::Detail
