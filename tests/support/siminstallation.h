#pragma once
// A simulated installation of the licence server (sim/layout.sh) in a fresh temporary
// folder, which serves as the system root (BRELLIN_SYSTEM_ROOT) for the fixture's
// lifetime. Its launchctl, sudo, lmgrd, lmutil and package bin/uninstall.sh are the
// stand-ins of sim/, which record every argument vector they receive.
//
// The root is made 0755, so that a child run as nobody (runAsNobody) can reach it. One
// installation at a time per process: the environment variable is process-wide.

#include "tests/support/testenvironment.h"

#include <memory>
#include <string>
#include <vector>

namespace BrellinTest {

class SimInstallation
{
public:
    enum State { Stopped, Running };

    // serverFolder: where lmgrd and lmutil go, a path under the root that may hold
    // blanks; empty means the default, /usr/local/brellin/FLEXlm/bin. Throws
    // std::runtime_error when the layout fails.
    explicit SimInstallation(State state = Stopped, const std::string &serverFolder = {});
    ~SimInstallation();
    SimInstallation(const SimInstallation &) = delete;
    SimInstallation &operator=(const SimInstallation &) = delete;

    const std::string &root() const { return folder.path(); }
    // A fixed system path ("/Library/...") under the root.
    std::string path(const std::string &fixedPath) const { return root() + fixedPath; }
    // The folder holding bin/uninstall.sh: the uninstaller's working directory.
    std::string packageDir() const;
    // The folder of lmgrd and lmutil, and the launchd property list.
    std::string serverDir() const;
    std::string plistPath() const;

    // Loads or unloads the server's job directly, without recording a call.
    void setRunning(bool running);
    bool isRunning() const;
    // The labels that launchctl lists, one job each, in order.
    std::vector<std::string> listedJobs() const;
    void setListedJobs(const std::vector<std::string> &labels);

    struct Call
    {
        std::string standIn;           // "sudo", "launchctl", "lmgrd", "lmutil", "uninstall.sh"
        std::vector<std::string> argv; // as received, argv[0] (the path it ran as) first
    };
    // Every call of a stand-in so far, in order; with a name, only that stand-in's
    // argument vectors.
    std::vector<Call> calls() const;
    std::vector<std::vector<std::string>> calls(const std::string &standIn) const;
    void clearCalls();

private:
    TempDir folder;
    std::string serverFolder;
    std::unique_ptr<ScopedEnv> systemRoot;
};

} // namespace BrellinTest
