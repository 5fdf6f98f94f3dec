#pragma once
// The process's one administrator authorization and runs of the helper tool Trenvask.
// Nothing here is locked beyond the first call of adminAuthorizationRef: callers must
// not request rights or run the helper on two threads at once.

#include "Core/Licensing/resultcodes.h"
#include "Platform/authorization.h"

#include <string>

namespace Brellin::Licensing {

// The cached reference when the process holds "system.privilege.admin", else null. The
// call that creates the reference always allows interaction; later calls only when asked.
AuthorizationRef *adminAuthorizationRef(bool interactive);
// The exit handler registered by the first adminAuthorizationRef.
void freeAdminAuthorization();
bool hasAdminRights(bool interactive);

// Trenvask next to the running executable, or an empty string.
std::string helperToolPath();
// ResultOk when the right to run toolPath as administrator is granted, else ResultNotRoot.
ResultCode checkToolRight(AuthorizationRef *reference, const std::string &toolPath);

// Runs arguments (null-terminated: the command, then its arguments) through Trenvask and
// waits for it. When output is given it receives the tool's output, every line ended by
// one line feed. When waitStatus is given it receives the helper's wait status (as
// waitpid reports it), or -1 when the helper was not started or could not be reaped; the
// result itself never depends on how the command ended.
ResultCode runPrivilegedCommand(const char *const *arguments, bool interactive,
                                std::string *output, int *waitStatus = nullptr);

} // namespace Brellin::Licensing
