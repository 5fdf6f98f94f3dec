#include "Core/Licensing/serverpaths.h"

#include "Core/Licensing/serverpaths_p.h"
#include "Core/Licensing/xmlreferences_p.h"

#include "Core/Base/settings.h"
#include "Core/Base/stringtools.h"
#include "Core/File/filetests.h"
#include "Core/File/regularfile.h"
#include "Platform/systemroot.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace Brellin::Licensing {

namespace {

const char dataFolder[] = "/Library/Application Support/TheBrellin/FLEXlm/";
const char licenseFolder[] = "/usr/local/brellin/FLEXlm/";
const char serverLogName[] = "brellin.log";
const char searchPathJoiner[] = "/:";
const char obsoleteStartupItem[] = "/Library/StartupItems/BrellinFLEXlmServer/BrellinFLEXlmServer";

// Built by the layer's static initialisation, like the custom error text.
std::string extraLicenseDir;

std::string serverLogFolder()
{
    return appSupportDir() + "log";
}

// The trimmed value of an environment variable; unset and blank read the same.
std::string trimmedVariable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? trim(value) : std::string();
}

// Cuts text at its first ">" (included) and from its last "<" on, decodes what the tags
// held, and cuts it from its last "/" on.
// Empty when any of them is missing: the list names no usable program path then. So is
// a relative path (it would depend on the working directory, and one starting with "-"
// would reach sudo as an option) and one holding a NUL byte (every system call would
// cut it short).
std::string programFolderFrom(std::string text)
{
    const auto open = text.find('>');
    if (open == std::string::npos)
        return std::string();
    text.erase(0, open + 1);
    const auto close = text.rfind('<');
    if (close == std::string::npos)
        return std::string();
    text.erase(close);
    text = Detail::decodeXmlReferences(text);
    const auto slash = text.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    text.erase(slash);
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
        return std::string();
    return text;
}

} // namespace

std::string Detail::defaultServerLogPath()
{
    return serverLogFolder() + "/" + serverLogName;
}

std::string launchdPlistPath()
{
    return Platform::systemPath(std::string("/Library/LaunchDaemons/") + Settings::serverJobLabel +
                                ".plist");
}

ResultCode isServerInstalled()
{
    return File::fileExists(launchdPlistPath()) ? ResultOk : ResultServerNotInstalled;
}

ResultCode serverInstallDir(std::string &directory)
{
    directory.clear();
    const std::string plist = launchdPlistPath();
    if (!File::fileExists(plist))
        return ResultServerNotInstalled;
    // A FIFO or a device in the list's place would never end.
    File::RegularFile list(plist, O_RDONLY);
    if (!list.isOpen())
        return ResultNotRoot;

    const std::string closingTag = "</string>";
    std::string taken;
    std::string line;
    bool inProgramArguments = false;
    while (list.readLine(line)) {
        if (!inProgramArguments && line.find("ProgramArguments") != std::string::npos)
            inProgramArguments = true;
        if (!inProgramArguments || line.find("<string>") == std::string::npos)
            continue;
        // Only the new end can complete the closing tag: a long list stays linear.
        const size_t searchFrom =
            taken.size() < closingTag.size() ? 0 : taken.size() - closingTag.size();
        taken += line;
        if (taken.find(closingTag, searchFrom) != std::string::npos)
            break;
    }
    if (!taken.empty())
        directory = programFolderFrom(taken);
    return directory.empty() ? ResultServerNotInstalled : ResultOk;
}

std::string appSupportDir()
{
    return Platform::systemPath(dataFolder);
}

std::string serverLogPath()
{
    if (std::getenv("BRELLIN_SERVER_LOG")) {
        std::string path = trimmedVariable("BRELLIN_SERVER_LOG");
        if (File::fileExists(path)) {
            if (File::isDirectory(path)) {
                if (path.back() != '/')
                    path += '/';
                path += serverLogName;
            }
            if (File::fileExists(path))
                return path;
        }
    }
    if (!File::fileExists(serverLogFolder()))
        return std::string();
    return Detail::defaultServerLogPath();
}

std::string serverLogLocationText()
{
    std::string text = serverLogFolder();
    if (const char *value = std::getenv("BRELLIN_SERVER_LOG")) {
        text += "\nBRELLIN_SERVER_LOG environment variable is set to : ";
        text += value;
    }
    return text;
}

std::string statusLogPath()
{
    return appSupportDir() + "log/serverStatus.log";
}

std::string licenseSearchPath()
{
    std::string path = appSupportDir();
    if (std::getenv("BRELLIN_LICENSE_FILE")) {
        std::string license = trimmedVariable("BRELLIN_LICENSE_FILE");
        if (File::fileExists(license)) {
            // The search path takes folders, so a file /data/lic/a.lic contributes /data/lic.
            if (!File::isDirectory(license)) {
                const auto slash = license.rfind('/');
                if (slash != std::string::npos)
                    license.erase(slash);
            }
            path += searchPathJoiner + license;
        }
    }
    if (!extraLicenseDir.empty())
        path += searchPathJoiner + extraLicenseDir;
    path += searchPathJoiner + Platform::systemPath(licenseFolder);
    return path;
}

void setExtraLicenseDir(const std::string &directory)
{
    extraLicenseDir = directory;
}

std::string defaultLicenseFilePath()
{
    return appSupportDir() + "brellin.lic";
}

ResultCode checkServerObsolete()
{
    return File::fileExists(Platform::systemPath(obsoleteStartupItem)) ? ResultServerObsolete
                                                                       : ResultOk;
}

std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less keeps the zeroed last byte, so the name is terminated even if it was
    // cut short.
    if (gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

std::string userName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit; 16384 bytes then serve instead.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // A user without an entry gives 0 with found null, so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::string();
    // pw_name points into buffer; the returned string copies it before buffer is freed.
    return found->pw_name;
}

} // namespace Brellin::Licensing
