#pragma once
// One run of the helper tool: its output stream and its process. The stream is closed
// and exactly this child reaped (by its pid, never a bare wait, which could take a child
// of another thread) when the run finishes or goes out of scope.

#include "Core/Licensing/resultcodes.h"
#include "Platform/authorization.h"

#include <string>

namespace Brellin::Licensing::Detail {

class HelperProcess
{
public:
    HelperProcess() = default;
    ~HelperProcess();
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;

    // Starts toolPath with arguments (null-terminated) and default flags.
    bool start(AuthorizationRef authorization, const std::string &toolPath,
               const char *const *arguments);

    // The next line of the tool's output, without its line feed; false at the end.
    bool readLine(std::string &line);

    // Closes the stream, reaps the tool and returns its wait status (-1 when unknown).
    int finish();

private:
    FILE *stream = nullptr;
    pid_t pid = -1;
    char *lineBuffer = nullptr;
    size_t lineCapacity = 0;
};

// The checks before every run of the helper, in their order: the cached reference
// (missingReference when there is none), the tool next to the executable, the right to
// run it. On ResultOk, reference and toolPath are what the run needs.
ResultCode prepareHelperRun(bool interactive, ResultCode missingReference,
                            AuthorizationRef *&reference, std::string &toolPath);

} // namespace Brellin::Licensing::Detail
