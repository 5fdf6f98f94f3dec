// The server paths from the environment: BRELLIN_SERVER_LOG and BRELLIN_LICENSE_FILE are
// set from the input, then every path is asked for. The harness works in a temporary
// folder, both system root and working directory, that holds a simulated data folder,
// so values that name existing files and folders, relative ones too, take every branch.
// Input: the server log value, the licence file value and an extra licence folder, each
// ending at a NUL byte; a value the input does not reach stays unset.

#include "Core/Licensing/serverpaths.h"

#include "Core/Base/stringtools.h"
#include "fuzz/fuzzinput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace Brellin::Licensing;
using BrellinFuzz::expect;

namespace {

// putenv, not setenv: glibc keeps every value setenv was ever given, which would grow
// without end over a run. Each buffer is the environment's until it is replaced.
class Variable
{
public:
    explicit Variable(const char *name) : name(name) {}
    void set(bool present, const std::string &value)
    {
        if (!present) {
            unsetenv(name.c_str());
            return;
        }
        const std::string entry = name + "=" + value;
        std::vector<char> fresh(entry.c_str(), entry.c_str() + entry.size() + 1);
        putenv(fresh.data());
        buffer = std::move(fresh);
    }

private:
    std::string name;
    std::vector<char> buffer;
};

void makeFolder(const std::string &path)
{
    mkdir(path.c_str(), 0755);
}

void makeFile(const std::string &path)
{
    std::ofstream(path) << "x\n";
}

std::string layOutRoot()
{
    const std::string root = BrellinFuzz::temporaryFolder("serverpaths");
    std::string folder = root;
    for (const char *part : {"/Library", "/Application Support", "/TheBrellin", "/FLEXlm"})
        makeFolder(folder += part);
    makeFolder(folder + "/log");
    makeFile(folder + "/log/brellin.log");
    makeFile(folder + "/brellin.lic");
    makeFolder(root + "/logs");
    makeFile(root + "/logs/brellin.log");
    makeFolder(root + "/empty");
    makeFile(root + "/license.dat");
    return root;
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string root = layOutRoot();
    setenv("BRELLIN_SYSTEM_ROOT", root.c_str(), 1);
    expect(chdir(root.c_str()) == 0, "into the temporary folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Variable serverLog("BRELLIN_SERVER_LOG");
    static Variable licenseFile("BRELLIN_LICENSE_FILE");
    BrellinFuzz::Input input(data, size);
    const bool hasLog = !input.finished();
    const std::string log = input.text();
    const bool hasLicense = !input.finished();
    const std::string license = input.text();
    const std::string extra = input.text();
    serverLog.set(hasLog, log);
    licenseFile.set(hasLicense, license);
    setExtraLicenseDir(extra);

    const std::string logPath = serverLogPath();
    expect(logPath.empty() || endsWith(logPath, "/brellin.log") || logPath == Brellin::trim(log),
           "a server log is the default, or the variable's file or folder");
    const std::string location = serverLogLocationText();
    expect(location.find(appSupportDir() + "log") == 0, "the location starts at the folder");
    if (hasLog)
        expect(endsWith(location, log), "the value as it was set");
    const std::string searchPath = licenseSearchPath();
    expect(searchPath.find(appSupportDir()) == 0, "the search path starts at the data folder");
    expect(endsWith(searchPath, "/:" + std::string(std::getenv("BRELLIN_SYSTEM_ROOT")) +
                                    "/usr/local/brellin/FLEXlm/"),
           "the search path ends at the licence folder");
    statusLogPath();
    defaultLicenseFilePath();
    isServerInstalled();
    checkServerObsolete();
    setExtraLicenseDir("");
    return 0;
}
