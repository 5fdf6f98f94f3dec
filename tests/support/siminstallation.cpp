/*
 * Prepares a simulated system root by running a layout script, points the process at it through an
 * environment variable, and reads and writes the state files kept under .sim. The running state of
 * the server is just the presence of its label in the jobs file. Recorded calls are parsed
 * strictly, and a malformed record throws. Nothing is cached, so each query reads its file again.
 */
#include "tests/support/siminstallation.h"

#include "Core/Base/settings.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern char **environ;

namespace BrellinTest {

namespace {

const std::string defaultServerFolder = "/usr/local/brellin/FLEXlm/bin";

// Runs the first argument as the program and waits for it to end. It must be a path, since
// posix_spawn does not search PATH.
void runLayout(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    // A signal can interrupt the wait before the child has ended; only then is it repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("sim/layout.sh failed");
}

// Reads one record argument: its byte length, ":", the bytes and a line feed.
bool readArgument(const std::string &log, size_t &at, std::string &argument)
{
    const size_t colon = log.find(':', at);
    if (colon == std::string::npos)
        return false;
    // strtoul stops at the colon. For "3:abc" and a line feed, read from 0, colon is 1, the
    // argument is "abc" and at becomes 6.
    const size_t length = std::strtoul(log.c_str() + at, nullptr, 10);
    // The length decides where an argument ends, so it may hold line feeds itself. A record cut
    // short leaves at and argument untouched.
    if (colon + 1 + length >= log.size() || log[colon + 1 + length] != '\n')
        return false;
    argument = log.substr(colon + 1, length);
    at = colon + 2 + length;
    return true;
}

} // namespace

SimInstallation::SimInstallation(State state, const std::string &serverFolder)
    : serverFolder(serverFolder.empty() ? defaultServerFolder : serverFolder)
{
    chmod(root().c_str(), 0755);
    // The parameter of the same name may be empty; this-> picks the member, where the default is
    // filled in.
    runLayout({"/bin/sh", std::string(BRELLIN_SIM_DIR) + "/layout.sh", root(),
               state == Running ? "running" : "stopped", this->serverFolder});
    // Set only once the layout has succeeded, so a throw above leaves the environment alone.
    systemRoot = std::make_unique<ScopedEnv>("BRELLIN_SYSTEM_ROOT", root());
}

SimInstallation::~SimInstallation() = default;

std::string SimInstallation::packageDir() const
{
    return path("/Packages/BKS");
}

std::string SimInstallation::serverDir() const
{
    return path(serverFolder);
}

std::string SimInstallation::plistPath() const
{
    return path(std::string("/Library/LaunchDaemons/") + Brellin::Settings::serverJobLabel +
                ".plist");
}

// The label is removed first in either case, so starting twice leaves one entry. Other jobs keep
// their order.
void SimInstallation::setRunning(bool running)
{
    std::vector<std::string> jobs = listedJobs();
    const std::string label = Brellin::Settings::serverJobLabel;
    jobs.erase(std::remove(jobs.begin(), jobs.end(), label), jobs.end());
    if (running)
        jobs.push_back(label);
    setListedJobs(jobs);
}

bool SimInstallation::isRunning() const
{
    const std::vector<std::string> jobs = listedJobs();
    return std::find(jobs.begin(), jobs.end(), Brellin::Settings::serverJobLabel) != jobs.end();
}

std::vector<std::string> SimInstallation::listedJobs() const
{
    std::vector<std::string> labels;
    const std::string jobs = readFile(path("/.sim/jobs"));
    size_t at = 0;
    while (at < jobs.size()) {
        size_t end = jobs.find('\n', at);
        // A last line without a line feed still counts as a label.
        if (end == std::string::npos)
            end = jobs.size();
        labels.push_back(jobs.substr(at, end - at));
        at = end + 1;
    }
    return labels;
}

void SimInstallation::setListedJobs(const std::vector<std::string> &labels)
{
    std::string jobs;
    for (const std::string &label : labels)
        jobs += label + "\n";
    writeFile(path("/.sim/jobs.new"), jobs);
    // rename replaces the file in one step, so a reader sees the old list or the new one, not half
    // of it.
    std::rename(path("/.sim/jobs.new").c_str(), path("/.sim/jobs").c_str());
}

std::vector<SimInstallation::Call> SimInstallation::calls() const
{
    std::vector<Call> result;
    const std::string log = readFile(path("/.sim/calls.log"));
    const std::string marker = "@call ";
    size_t at = 0;
    // At the end of the log compare finds no marker and the loop stops; an empty log gives no
    // calls.
    while (log.compare(at, marker.size(), marker) == 0) {
        const size_t lineEnd = log.find('\n', at);
        // The last blank splits name from count, so a name may hold blanks: "@call my tool 2"
        // gives "my tool" and 2.
        const size_t blank = log.rfind(' ', lineEnd);
        // Leaves at short of the end, so the check after the loop throws.
        if (lineEnd == std::string::npos || blank <= at + marker.size())
            break;
        Call call;
        call.standIn = log.substr(at + marker.size(), blank - at - marker.size());
        const size_t count = std::strtoul(log.c_str() + blank + 1, nullptr, 10);
        at = lineEnd + 1;
        std::string argument;
        while (call.argv.size() < count && readArgument(log, at, argument))
            call.argv.push_back(argument);
        if (call.argv.size() != count)
            throw std::runtime_error("malformed record in .sim/calls.log");
        result.push_back(std::move(call));
    }
    if (at != log.size())
        throw std::runtime_error("malformed record in .sim/calls.log");
    return result;
}

std::vector<std::vector<std::string>> SimInstallation::calls(const std::string &standIn) const
{
    std::vector<std::vector<std::string>> result;
    // The loop owns this fresh list, so the arguments can be moved out of it.
    for (Call &call : calls()) {
        if (call.standIn == standIn)
            result.push_back(std::move(call.argv));
    }
    return result;
}

void SimInstallation::clearCalls()
{
    writeFile(path("/.sim/calls.log"), std::string());
}

} // namespace BrellinTest
