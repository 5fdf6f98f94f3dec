/*
 * Runs status, start, stop and re-read of the license server against a simulated installation and
 * checks the result code together with the argument vectors that reached each tool. A request goes
 * from the library through a recording wrapper in place of the helper tool, then through sudo to
 * launchctl or lmutil. Tests first bring the installation into some state, for instance by
 * removing a tool or rewriting the property list, and then check how far that chain got. Start and
 * stop end with a second status query, while re-read does not.
 */
#include "Core/Licensing/servercontrol.h"

#include "Core/Base/settings.h"
#include "Core/Licensing/serverpaths.h"
#include "Platform/executablepath.h"
#include "tests/support/scriptedagent.h"
#include "tests/support/siminstallation.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace Brellin::Licensing;
using BrellinTest::ScopedEnv;
using BrellinTest::SimInstallation;
using BrellinTest::writeFile;
using Arguments = std::vector<std::string>;

namespace {

const std::string label = Brellin::Settings::serverJobLabel;

std::string escaped(const std::string &path)
{
    std::string text;
    for (const char character : path)
        text += character == ' ' ? std::string("\\ ") : std::string(1, character);
    return text;
}

// The server lies in a folder with blanks, and the helper tool is a wrapper that records
// the argument vector it is handed before it runs the real Trenvask.
class ServerControl : public ::testing::Test
{
protected:
    // The members are initialised before this body runs, so the simulated root already exists
    // although sim is declared further down.
    ServerControl()
    {
        mkdir(sim.path("/helper").c_str(), 0755);
        // The wrapper finds simlib.sh through the BRELLIN_SYSTEM_ROOT it inherits. It ends in
        // exec, so the real tool takes over the shell's process and its exit status goes straight
        // to the caller.
        writeFile(sim.path("/helper/Trenvask"),
                  "#!/bin/sh\n. \"$BRELLIN_SYSTEM_ROOT/.sim/simlib.sh\"\n"
                  "simRecord Trenvask \"$0\" \"$@\"\n"
                  "exec '" BRELLIN_BIN_DIR "/Trenvask' \"$@\"\n",
                  0755);
        // The helper tool is looked for beside the running program. Only the folder of this path
        // matters; no file called servercontrol_test is created there.
        Platform::overrideExecutablePath(sim.path("/helper/servercontrol_test"));
    }
    // The override is process-wide, so it must be lifted here or later tests would look for the
    // helper tool in this test's folder.
    ~ServerControl() override { Platform::overrideExecutablePath(std::string()); }

    // The argument vectors handed to the helper tool, in order.
    std::vector<Arguments> helperRuns() const
    {
        // The wrapper records its own path as the first element, which the expected vectors do not
        // contain.
        std::vector<Arguments> runs = sim.calls("Trenvask");
        for (Arguments &run : runs)
            run.erase(run.begin());
        return runs;
    }

    std::string sudo() const { return sim.path("/usr/bin/sudo"); }
    std::string launchctl() const { return sim.path("/bin/launchctl"); }
    std::string lmutil() const { return sim.serverDir() + "/lmutil"; }
    // Begins with sudo's own path, so the same vector matches both what the helper tool is handed
    // and what sudo records of itself, argv[0] included.
    Arguments statusQuery() const { return {sudo(), launchctl(), "list"}; }
    Arguments launchd(const char *command) const
    {
        return {sudo(), launchctl(), command, "-w", sim.plistPath()};
    }
    // Program and search path are parameters because they differ along the chain: the helper tool
    // gets them escaped, sudo gets them plain.
    Arguments reread(const std::string &program, const std::string &searchPath) const
    {
        return {sudo(), program, "lmreread", "-c", searchPath, "-vendor", "brellin", "-all"};
    }
    std::string serverLog() const
    {
        return BrellinTest::readFile(
            sim.path("/Library/Application Support/TheBrellin/FLEXlm/log/brellin.log"));
    }

    SimInstallation sim{SimInstallation::Stopped, "/Applications/Brellin FLEXlm/bin"};
    // Keeps a value from the surrounding shell from adding a folder to the license search path.
    ScopedEnv noLicenseFile{"BRELLIN_LICENSE_FILE"};
};

struct Operation
{
    const char *name;
    std::function<ResultCode()> run;
};

// Gives the operations one signature, so that a test of a shared precondition can loop over them.
// Status needs a lambda because it reports through an output flag.
const std::vector<Operation> operations = {
    {"status",
     [] {
         bool running = true;
         return serverStatus(running);
     }},
    {"start", startLicenseServer},
    {"stop", stopLicenseServer},
    {"reread", rereadLicenseServer},
};

} // namespace

TEST_F(ServerControl, StatusLooksForTheLabelInTheJobListing)
{
    // Starts with the opposite of the expected answer, so the check fails if the flag is never
    // written.
    bool running = true;
    EXPECT_EQ(serverStatus(running), ResultOk);
    EXPECT_FALSE(running);

    sim.setRunning(true);
    EXPECT_EQ(serverStatus(running), ResultOk);
    EXPECT_TRUE(running);

    sim.setListedJobs({"org.sim.syslogd", "old." + label + ".disabled"});
    EXPECT_EQ(serverStatus(running), ResultOk);
    EXPECT_TRUE(running) << "the label inside a longer line counts";

    // The label without its last character: no listed line contains the whole label any more, so
    // the server counts as stopped.
    sim.setListedJobs({"org.sim.syslogd", label.substr(0, label.size() - 1)});
    EXPECT_EQ(serverStatus(running), ResultOk);
    EXPECT_FALSE(running);

    EXPECT_EQ(helperRuns(), std::vector<Arguments>(4, statusQuery()));
    EXPECT_EQ(sim.calls("sudo"), std::vector<Arguments>(4, statusQuery()));
    EXPECT_EQ(sim.calls("launchctl"), std::vector<Arguments>(4, Arguments{launchctl(), "list"}));
    EXPECT_EQ(BrellinTest::zombieChildren(), 0);
}

TEST_F(ServerControl, FailedListingLeavesTheStatusUnverified)
{
    // The helper tool and sudo still work, and only the listing fails. The flag is cleared all the
    // same, so a caller must look at the result code to tell a stopped server from an unknown
    // state.
    ASSERT_EQ(std::remove(launchctl().c_str()), 0);
    bool running = true;
    EXPECT_EQ(serverStatus(running), ResultServerStatusUnverified);
    EXPECT_FALSE(running);
}

TEST_F(ServerControl, NoPropertyListRunsNothing)
{
    // The job is running, yet the missing property list decides first: the empty call log shows
    // that not even the status query was sent.
    sim.setRunning(true);
    ASSERT_EQ(std::remove(sim.plistPath().c_str()), 0);
    for (const Operation &operation : operations)
        EXPECT_EQ(operation.run(), ResultServerNotInstalled) << operation.name;
    EXPECT_TRUE(sim.calls().empty());
}

TEST_F(ServerControl, MissingHelperToolShowsInTheFirstQuery)
{
    // The new folder holds no Trenvask. Each operation reports that same code, so start, stop and
    // re-read pass on the failure of their first query instead of turning it into a general
    // command failure.
    mkdir(sim.path("/nohelper").c_str(), 0755);
    Platform::overrideExecutablePath(sim.path("/nohelper/servercontrol_test"));
    for (const Operation &operation : operations)
        EXPECT_EQ(operation.run(), ResultHelperToolMissing) << operation.name;
    EXPECT_TRUE(sim.calls().empty());
}

TEST_F(ServerControl, MissingRightsRunNothing)
{
    // The refusal comes back as ResultNotRoot before the helper tool is started, so even the
    // wrapper leaves no record.
    BrellinTest::ScriptedAgent agent(BrellinTest::ScriptedAgent::Deny);
    for (const Operation &operation : operations)
        EXPECT_EQ(operation.run(), ResultNotRoot) << operation.name;
    EXPECT_TRUE(sim.calls().empty());
}

TEST_F(ServerControl, RereadHandsTheHelperEscapedPaths)
{
    sim.setRunning(true);
    EXPECT_EQ(rereadLicenseServer(), ResultOk);

    // Both paths must contain a blank. Without one, the escaped and the plain form would be equal
    // and the comparisons below would prove nothing.
    const std::string searchPath = licenseSearchPath();
    ASSERT_NE(searchPath.find(' '), std::string::npos);
    ASSERT_NE(lmutil().find(' '), std::string::npos);
    // The extra parentheses keep the preprocessor from taking the commas in the braced list for
    // separators between macro arguments.
    EXPECT_EQ(helperRuns(), (std::vector<Arguments>{
                                statusQuery(), reread(escaped(lmutil()), escaped(searchPath))}));
    // The helper turns each backslash-blank back into a blank.
    EXPECT_EQ(sim.calls("sudo").back(), reread(lmutil(), searchPath));
    EXPECT_EQ(sim.calls("lmutil"), (std::vector<Arguments>{{lmutil(), "lmreread", "-c", searchPath,
                                                            "-vendor", "brellin", "-all"}}));
    EXPECT_NE(serverLog().find("(brellin) Rereading license file(s)"), std::string::npos);
    EXPECT_EQ(BrellinTest::zombieChildren(), 0);
}

TEST_F(ServerControl, RereadWhileStoppedLoadsTheJob)
{
    // The fixture's server starts out stopped. The job is then loaded instead of sending lmreread,
    // and no second status query follows as it does for start.
    EXPECT_EQ(rereadLicenseServer(), ResultOk);
    EXPECT_EQ(helperRuns(), (std::vector<Arguments>{statusQuery(), launchd("load")}));
    EXPECT_TRUE(sim.isRunning());
    EXPECT_TRUE(sim.calls("lmutil").empty());
}

TEST_F(ServerControl, RereadWhileStoppedFailsWhenTheJobCannotBeLoaded)
{
    // The rewritten list has ProgramArguments but no Label. The install folder can still be read
    // from it, so the operation gets as far as the load command and fails there.
    writeFile(sim.plistPath(), "<dict>\n<key>ProgramArguments</key>\n<array>\n<string>" +
                                   sim.serverDir() + "/lmgrd</string>\n</array>\n</dict>\n");
    EXPECT_EQ(rereadLicenseServer(), ResultServerCommandFailed);
    EXPECT_EQ(helperRuns(), (std::vector<Arguments>{statusQuery(), launchd("load")}));
    EXPECT_FALSE(sim.isRunning());
}

TEST_F(ServerControl, RereadWithoutLmutilMeansNotInstalled)
{
    sim.setRunning(true);
    // The status query is still made, so lmutil is looked for only once the server is known to be
    // running. Its absence is reported as a missing installation, not as a failed command.
    ASSERT_EQ(std::remove(lmutil().c_str()), 0);
    EXPECT_EQ(rereadLicenseServer(), ResultServerNotInstalled);
    EXPECT_EQ(helperRuns(), std::vector<Arguments>{statusQuery()});
}

// Combines the fixture with a string parameter that says how the license file is spoiled and also
// serves as the test name.
class FailingReread : public ServerControl, public ::testing::WithParamInterface<const char *>
{
};

// lmutil refuses the re-read and ends with a non-zero status.
TEST_P(FailingReread, IsACommandFailure)
{
    sim.setRunning(true);
    const std::string license = sim.path("/Library/Application Support/TheBrellin/FLEXlm/"
                                         "brellin.lic");
    if (std::string(GetParam()) == "missing_license")
        ASSERT_EQ(std::remove(license.c_str()), 0);
    else
        writeFile(license, "garbage\n");
    EXPECT_EQ(rereadLicenseServer(), ResultServerCommandFailed);
    // A single recorded call shows that a refused re-read is not tried again.
    EXPECT_EQ(sim.calls("lmutil").size(), 1u);
    EXPECT_NE(serverLog().find("Reread failed"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailingReread,
                         ::testing::Values("missing_license", "broken_license"),
                         [](const auto &info) { return std::string(info.param); });

TEST_F(ServerControl, RereadKilledBySignalIsACommandFailure)
{
    sim.setRunning(true);
    // In the script, $$ is the shell's own process id, so the tool kills itself. A process ended
    // by a signal has no exit code, and this must not pass for success.
    writeFile(lmutil(), "#!/bin/sh\nkill -KILL $$\n", 0755);
    EXPECT_EQ(rereadLicenseServer(), ResultServerCommandFailed);
}

// Start and stop: the command (or none), two seconds, and a second status query.
struct StartStopCase
{
    const char *name;
    // The state the simulation is put into before the call; it decides whether a command is needed
    // at all.
    bool runningBefore;
    bool start;
    bool foreignLabel; // the property list loads some other job
    ResultCode expected;
    const char *command; // "load", "unload" or none
    // Compared with the simulation's own state, independently of the result code that the library
    // returns.
    bool runningAfter;
};

// gtest finds this function through the parameter's namespace and prints the case name in messages
// instead of the raw bytes of the struct.
void PrintTo(const StartStopCase &startStopCase, std::ostream *stream)
{
    *stream << startStopCase.name;
}

class StartAndStop : public ServerControl, public ::testing::WithParamInterface<StartStopCase>
{
};

TEST_P(StartAndStop, WaitsAndQueriesAgain)
{
    const StartStopCase &testCase = GetParam();
    sim.setRunning(testCase.runningBefore);
    // Replaces the first occurrence of the label, which has to be in the file because replace
    // throws when find returns npos. Loading then starts a job under another name, and the second
    // query cannot find the label.
    if (testCase.foreignLabel) {
        std::string plist = BrellinTest::readFile(sim.plistPath());
        plist.replace(plist.find(label), label.size(), "com.other.job");
        writeFile(sim.plistPath(), plist);
    }
    // A steady clock is not moved by changes to the system time. Only a lower limit is checked, so
    // a slow machine cannot make the test fail.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(testCase.start ? startLicenseServer() : stopLicenseServer(), testCase.expected);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

    // With "load" the expected runs are query, load, query; with a null command they are just the
    // two queries.
    std::vector<Arguments> expected{statusQuery()};
    if (testCase.command)
        expected.push_back(launchd(testCase.command));
    expected.push_back(statusQuery());
    EXPECT_EQ(helperRuns(), expected);
    EXPECT_EQ(sim.isRunning(), testCase.runningAfter);
    EXPECT_EQ(BrellinTest::zombieChildren(), 0);
}

// The two cases without a command show that a server already in the wanted state still costs the
// wait and both queries. In start_never_listed the load is sent, but the outcome is judged by the
// second query and becomes a command failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartAndStop,
    ::testing::Values(
        StartStopCase{"start", false, true, false, ResultOk, "load", true},
        StartStopCase{"start_while_running", true, true, false, ResultOk, nullptr, true},
        StartStopCase{"stop", true, false, false, ResultOk, "unload", false},
        StartStopCase{"stop_while_stopped", false, false, false, ResultOk, nullptr, false},
        StartStopCase{"start_never_listed", false, true, true, ResultServerCommandFailed, "load",
                      false}),
    [](const ::testing::TestParamInfo<StartStopCase> &info) { return info.param.name; });
