/*
 * Obtains the process's administrator authorization from macOS and runs commands with it through a
 * helper tool beside the executable. prepareHelperRun gets the cached reference, finds the tool
 * and asks for the right to execute it; runPrivilegedCommand then hands both to a HelperProcess
 * and drains its output. The reference is created on first use, reused afterwards and released at
 * exit, and a refusal does not discard it.
 */
#include "Core/Licensing/adminrights.h"

#include "Core/File/filetests.h"
#include "Core/Licensing/helperprocess_p.h"
#include "Platform/executablepath.h"

#include <cstdlib>

namespace Brellin::Licensing {

namespace {

constexpr AuthorizationFlags plainFlags =
    kAuthorizationFlagExtendRights | kAuthorizationFlagPreAuthorize;
constexpr AuthorizationFlags interactiveFlags = plainFlags | kAuthorizationFlagInteractionAllowed;

// Set once by the first adminAuthorizationRef, so that the exit handler finds the cache.
AuthorizationRef *registeredAuthorization = nullptr;

bool requestAdminRight(AuthorizationRef authorization, const std::string *toolPath,
                       AuthorizationFlags flags)
{
    // Given a toolPath, the item narrows the right to that one program. It borrows the string's
    // bytes, so the string must stay alive until AuthorizationCopyRights returns.
    AuthorizationItem item{kAuthorizationRightExecute, 0, nullptr, 0};
    if (toolPath) {
        item.valueLength = toolPath->size();
        item.value = const_cast<char *>(toolPath->c_str());
    }
    AuthorizationRights rights{1, &item};
    return AuthorizationCopyRights(authorization, &rights, nullptr, flags, nullptr) ==
           errAuthorizationSuccess;
}

} // namespace

AuthorizationRef *adminAuthorizationRef(bool interactive)
{
    // Only this first step is guarded against concurrent first calls.
    static AuthorizationRef *const cached = [] {
        static AuthorizationRef authorization = nullptr;
        registeredAuthorization = &authorization;
        std::atexit(freeAdminAuthorization);
        return &authorization;
    }();

    // A new reference is tried once with interaction. An existing one is tried silently first, so
    // a right still held brings no second prompt; only after that fails may interactive raise one.
    bool created = false;
    if (!*cached) {
        if (AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, cached) !=
            errAuthorizationSuccess) {
            *cached = nullptr;
            return nullptr;
        }
        created = true;
    }
    if (requestAdminRight(*cached, nullptr, created ? interactiveFlags : plainFlags))
        return cached;
    if (created || !interactive)
        return nullptr;
    return requestAdminRight(*cached, nullptr, interactiveFlags) ? cached : nullptr;
}

void freeAdminAuthorization()
{
    if (registeredAuthorization && *registeredAuthorization) {
        AuthorizationFree(*registeredAuthorization, kAuthorizationFlagDefaults);
        *registeredAuthorization = nullptr;
    }
}

bool hasAdminRights(bool interactive)
{
    return adminAuthorizationRef(interactive) != nullptr;
}

std::string helperToolPath()
{
    const std::string executable = Platform::executablePath();
    // An executable at /opt/app/prog gives /opt/app/Trenvask; without a slash there is no folder
    // to search.
    const auto slash = executable.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return executable.substr(0, slash) + "/Trenvask";
}

ResultCode checkToolRight(AuthorizationRef *reference, const std::string &toolPath)
{
    if (!reference || !*reference)
        return ResultNotRoot;
    return requestAdminRight(*reference, &toolPath, interactiveFlags) ? ResultOk : ResultNotRoot;
}

ResultCode runPrivilegedCommand(const char *const *arguments, bool interactive,
                                std::string *output, int *waitStatus)
{
    // Both outputs are reset before the checks, so an early return never leaves values from a
    // previous run.
    if (output)
        output->clear();
    if (waitStatus)
        *waitStatus = -1;
    AuthorizationRef *reference = nullptr;
    std::string toolPath;
    const ResultCode prepared =
        Detail::prepareHelperRun(interactive, ResultInsufficientPrivileges, reference, toolPath);
    if (prepared != ResultOk)
        return prepared;

    Detail::HelperProcess helper;
    if (!helper.start(*reference, toolPath, arguments))
        return ResultElevatedExecFailed;
    std::string line;
    // Reading goes on to the end even without output, since an unread pipe could fill up and block
    // the tool. finish must follow, as it closes the stream.
    while (helper.readLine(line)) {
        if (output)
            output->append(line).append(1, '\n');
    }
    const int status = helper.finish();
    if (waitStatus)
        *waitStatus = status;
    return ResultOk;
}

ResultCode Detail::prepareHelperRun(bool interactive, ResultCode missingReference,
                                    AuthorizationRef *&reference, std::string &toolPath)
{
    reference = adminAuthorizationRef(interactive);
    if (!reference)
        return missingReference;
    toolPath = helperToolPath();
    if (!File::fileExists(toolPath))
        return ResultHelperToolMissing;
    return checkToolRight(reference, toolPath);
}

} // namespace Brellin::Licensing
