#pragma once
// Result codes of the administration layer, which never throws.

#include <string>

typedef int ResultCode;

enum : ResultCode {
    ResultOk = -5000,
    ResultCustomError = -4990,
    ResultNotRoot = -4942,
    ResultServiceConnectFailed = -4941,
    ResultServerStartFailed = -4940,
    ResultServerStopFailed = -4939,
    ResultServerNotRunning = -4938,
    ResultServerNotInstalled = -4930,
    ResultServerCommandFailed = -4929,
    ResultServerStatusUnverified = -4928,
    ResultRereadLaunchFailed = -4927,
    ResultInsufficientPrivileges = -4923,
    ResultHelperToolMissing = -4922,
    ResultElevatedExecFailed = -4921,
    ResultDestinationWriteFailed = -4917,
    ResultServerObsolete = -4916,
};

namespace Brellin::Licensing {

// "Unknown error." while no custom text is set; valid until the next setErrorText.
const char *lastErrorText();
// Replaces the custom error text and returns ResultCustomError. Not thread-safe.
ResultCode setErrorText(const std::string &text);

// The fixed text of code, or lastErrorText() for a code without one. Inline, so that
// the programs carry the table themselves.
inline const char *errorText(int code)
{
    switch (code) {
    case ResultOk:
        return "OK";
    case ResultNotRoot:
        return "You must be root to perform this action.";
    case ResultServiceConnectFailed:
        return "There was an error connecting to the FLEXlm windows service.";
    case ResultServerStartFailed:
        return "Failed to start the FLEXlm license server.";
    case ResultServerStopFailed:
        return "Failed to stop the FLEXlm license server.";
    case ResultServerNotRunning:
        return "The Brellin FLEXlm server is currently not running.";
    case ResultServerNotInstalled:
        return "The Brellin FLEXlm server appears not to be installed.\n"
               "You should install the Brellin Keystane (BKS) and try again.";
    case ResultServerCommandFailed:
        return "The Brellin FLEXlm server failed to execute the given command.";
    case ResultServerStatusUnverified:
        return "Unable to verify the Brellin FLEXlm server status.";
    case ResultRereadLaunchFailed:
        return "Failed to launch Brellin FLEXlm server utility lmreread.";
    case ResultInsufficientPrivileges:
        return "Insufficient privileges for this operation.";
    case ResultHelperToolMissing:
        return "Internal error, Trenvask application not found.";
    case ResultElevatedExecFailed:
        return "Failed to execute command with elevated privileges.";
    case ResultDestinationWriteFailed:
        return "An error occurred while wirting to the destination file.";
    case ResultServerObsolete:
        return "The currently installed Brellin FLEXlm server is obsolete.";
    default:
        return lastErrorText();
    }
}

} // namespace Brellin::Licensing
