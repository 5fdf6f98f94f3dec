#include "Core/Licensing/servercontrol.h"

#include "Core/Base/settings.h"
#include "Core/File/filetests.h"
#include "Core/Licensing/adminrights.h"
#include "Core/Licensing/helperprocess_p.h"
#include "Core/Licensing/serverpaths.h"
#include "Platform/systemroot.h"

#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

namespace Brellin::Licensing {

namespace {

constexpr auto settleTime = std::chrono::seconds(2);

std::string sudoPath()
{
    return Platform::systemPath("/usr/bin/sudo");
}

std::string launchctlPath()
{
    return Platform::systemPath("/bin/launchctl");
}

// The helper tool reads a backslash before a blank as a blank, and nothing else.
std::string escapeBlanks(const std::string &path)
{
    std::string escaped;
    escaped.reserve(path.size());
    for (const char character : path) {
        if (character == ' ')
            escaped += '\\';
        escaped += character;
    }
    return escaped;
}

bool endedWell(int waitStatus)
{
    return waitStatus != -1 && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
}

// A command that ran and failed, as opposed to a helper that could not be started.
ResultCode commandResult(ResultCode result, int waitStatus, bool mustSucceed,
                         ResultCode launchFailure)
{
    switch (result) {
    case ResultOk:
        return !mustSucceed || endedWell(waitStatus) ? ResultOk : ResultServerCommandFailed;
    case ResultInsufficientPrivileges:
    case ResultHelperToolMissing:
    case ResultElevatedExecFailed:
        return launchFailure;
    default:
        return result;
    }
}

// Start and stop learn their outcome from the status query that follows; a re-read
// turned into a start has no such query, so its command must end well.
ResultCode loadOrUnload(ServerAction action, bool mustSucceed)
{
    const std::string plist = launchdPlistPath();
    if (!File::fileExists(plist))
        return ResultServerNotInstalled;
    const std::string sudo = sudoPath();
    const std::string launchctl = launchctlPath();
    const char *const arguments[] = {
        sudo.c_str(), launchctl.c_str(), action == ServerStart ? "load" : "unload",
        "-w",         plist.c_str(),     nullptr};
    int waitStatus = -1;
    const ResultCode result = runPrivilegedCommand(arguments, true, nullptr, &waitStatus);
    return commandResult(result, waitStatus, mustSucceed, ResultServerCommandFailed);
}

ResultCode reread()
{
    std::string directory;
    const ResultCode installed = serverInstallDir(directory);
    if (installed != ResultOk)
        return installed;
    const std::string lmutil = directory + "/lmutil";
    if (!File::fileExists(lmutil))
        return ResultServerNotInstalled;
    const std::string sudo = sudoPath();
    const std::string program = escapeBlanks(lmutil);
    const std::string searchPath = escapeBlanks(licenseSearchPath());
    const char *const arguments[] = {
        sudo.c_str(), program.c_str(), "lmreread", "-c",   searchPath.c_str(),
        "-vendor",    "brellin",       "-all",     nullptr};
    int waitStatus = -1;
    const ResultCode result = runPrivilegedCommand(arguments, true, nullptr, &waitStatus);
    return commandResult(result, waitStatus, true, ResultRereadLaunchFailed);
}

// Waits for launchd to settle, then asks whether the server runs as wanted.
ResultCode verifyRunning(bool wanted)
{
    std::this_thread::sleep_for(settleTime);
    bool running = false;
    const ResultCode status = serverStatus(running);
    if (status != ResultOk)
        return status;
    return running == wanted ? ResultOk : ResultServerCommandFailed;
}

} // namespace

ResultCode serverStatus(bool &running)
{
    running = false;
    if (isServerInstalled() != ResultOk)
        return ResultServerNotInstalled;
    if (!hasAdminRights(false))
        return ResultNotRoot;
    // Unlike runPrivilegedCommand, a missing reference reads as an unverified status.
    AuthorizationRef *reference = nullptr;
    std::string toolPath;
    const ResultCode prepared =
        Detail::prepareHelperRun(false, ResultServerStatusUnverified, reference, toolPath);
    if (prepared != ResultOk)
        return prepared;

    const std::string sudo = sudoPath();
    const std::string launchctl = launchctlPath();
    const char *const arguments[] = {sudo.c_str(), launchctl.c_str(), "list", nullptr};
    Detail::HelperProcess helper;
    if (!helper.start(*reference, toolPath, arguments))
        return ResultServerStatusUnverified;
    bool listed = false;
    std::string line;
    while (!listed && helper.readLine(line))
        listed = line.find(Settings::serverJobLabel) != std::string::npos;
    const int waitStatus = helper.finish();
    // A listing that failed says nothing about the job; once the label was seen, the
    // listing may well end by the closed pipe.
    if (!listed && !endedWell(waitStatus))
        return ResultServerStatusUnverified;
    running = listed;
    return ResultOk;
}

ResultCode controlServer(ServerAction action)
{
    bool running = false;
    const ResultCode status = serverStatus(running);
    if (status != ResultOk)
        return status;
    if ((action == ServerStop && !running) || (action == ServerStart && running))
        return ResultOk;
    const bool startInsteadOfReread = action == ServerReread && !running;
    if (!hasAdminRights(false))
        return ResultNotRoot;
    if (action == ServerReread && !startInsteadOfReread)
        return reread();
    return loadOrUnload(startInsteadOfReread ? ServerStart : action, startInsteadOfReread);
}

ResultCode startLicenseServer()
{
    const ResultCode result = controlServer(ServerStart);
    return result == ResultOk ? verifyRunning(true) : result;
}

ResultCode stopLicenseServer()
{
    const ResultCode result = controlServer(ServerStop);
    return result == ResultOk ? verifyRunning(false) : result;
}

ResultCode rereadLicenseServer()
{
    return controlServer(ServerReread);
}

} // namespace Brellin::Licensing
