#include "Core/Licensing/adminrights.h"

#include "Platform/executablepath.h"
#include "tests/support/scriptedagent.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

using namespace Brellin::Licensing;
using BrellinTest::runInChild;
using BrellinTest::ScriptedAgent;

namespace {

// Failed checks add up by concatenation, as in "null; retried; ", so one comparison shows them
// all.
std::string expect(bool condition, const char *what)
{
    return condition ? std::string() : std::string(what) + "; ";
}

const std::string probe = std::string(BRELLIN_BIN_DIR) + "/trenvask_probe";

} // namespace

// The cached authorization lives for the whole process, so each story starts in a fresh
// child process and meets adminAuthorizationRef for the first time.
TEST(AdminAuthorization, FirstCallAsksEvenWithoutInteraction)
{
    EXPECT_EQ(runInChild([] {
                  ScriptedAgent agent(ScriptedAgent::Authenticate);
                  AuthorizationRef *reference = adminAuthorizationRef(false);
                  return expect(reference != nullptr, "first call gives the reference") +
                         expect(agent.dialogsShown() == 1, "first call shows the dialog") +
                         expect(adminAuthorizationRef(false) == reference, "same cache") +
                         expect(agent.dialogsShown() == 1, "granted rights ask nothing") +
                         expect(agent.creations() == 1, "one reference");
              }),
              "");
}

TEST(AdminAuthorization, RefusalThenPlainAndInteractiveCalls)
{
    EXPECT_EQ(runInChild([] {
                  ScriptedAgent agent(ScriptedAgent::Cancel);
                  // The first call asks although it is not interactive. After a refusal only an
                  // interactive call asks again, so the dialog count goes 1, 1, 2 while the one
                  // reference is reused.
                  std::string failures = expect(!hasAdminRights(false), "cancelled");
                  failures += expect(agent.dialogsShown() == 1, "one dialog");
                  failures += expect(adminAuthorizationRef(false) == nullptr, "plain call null");
                  failures += expect(agent.dialogsShown() == 1, "plain call asks nothing");
                  agent.setDialogAnswer(ScriptedAgent::Authenticate);
                  failures += expect(hasAdminRights(true), "interactive call grants");
                  failures += expect(agent.dialogsShown() == 2, "interactive call asks again");
                  failures += expect(agent.creations() == 1, "reference kept after refusal");
                  return failures;
              }),
              "");
}

TEST(AdminAuthorization, FailedCreationIsRetried)
{
    EXPECT_EQ(runInChild([] {
                  ScriptedAgent agent(ScriptedAgent::Authenticate);
                  // Only the first creation fails. A null result is not cached, so the next call
                  // tries again, and creations() counts both attempts.
                  agent.failCreations(1);
                  std::string failures = expect(adminAuthorizationRef(true) == nullptr, "null");
                  failures += expect(agent.dialogsShown() == 0, "no dialog without reference");
                  failures += expect(adminAuthorizationRef(false) != nullptr, "retried");
                  failures += expect(agent.creations() == 2, "created on the second call");
                  return failures;
              }),
              "");
}

TEST(AdminAuthorization, LapsedRightsNeedTheDialogAgain)
{
    EXPECT_EQ(runInChild([] {
                  ScriptedAgent agent(ScriptedAgent::Authenticate);
                  std::string failures = expect(hasAdminRights(false), "granted");
                  agent.lapse();
                  // Asks nothing, although the dialog would still be answered with Authenticate;
                  // the second dialog comes from the interactive call below.
                  failures += expect(!hasAdminRights(false), "lapsed");
                  agent.setDialogAnswer(ScriptedAgent::Cancel);
                  failures += expect(!hasAdminRights(true), "cancelled");
                  failures += expect(agent.dialogsShown() == 2, "asked again");
                  return failures;
              }),
              "");
}

TEST(HelperTool, PathIsNextToTheExecutable)
{
    EXPECT_EQ(helperToolPath(), std::string(BRELLIN_BIN_DIR) + "/Trenvask");
    Platform::overrideExecutablePath("/Applications/Brellin.app/Contents/MacOS/Utility");
    EXPECT_EQ(helperToolPath(), "/Applications/Brellin.app/Contents/MacOS/Trenvask");
    Platform::overrideExecutablePath("");
}

TEST(HelperTool, CheckToolRightAsksWithTheToolPath)
{
    ScriptedAgent agent(ScriptedAgent::Deny);
    AuthorizationRef *reference = adminAuthorizationRef(false);
    ASSERT_EQ(reference, nullptr);
    // A null reference gives a result code, so the outcome of a refused request can be passed
    // straight on.
    EXPECT_EQ(checkToolRight(reference, helperToolPath()), ResultNotRoot);
    agent.setDialogAnswer(ScriptedAgent::Authenticate);
    reference = adminAuthorizationRef(true);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(checkToolRight(reference, helperToolPath()), ResultOk);
}

class PrivilegedCommand : public testing::Test
{
protected:
    ScriptedAgent agent{ScriptedAgent::Authenticate, true};

    ResultCode run(std::vector<const char *> arguments, std::string *output, int *status = nullptr)
    {
        // The command takes an argument list ended by a null pointer, as exec does; the vector is
        // a copy, so the caller's list stays as it was.
        arguments.push_back(nullptr);
        return runPrivilegedCommand(arguments.data(), true, output, status);
    }
};

TEST_F(PrivilegedCommand, EveryLineEndsWithOneLineFeed)
{
    std::string output = "stale";
    // The doubled backslashes leave the line feeds for printf to produce. It prints none after the
    // word last, so the runner adds that one, while no output at all stays empty.
    EXPECT_EQ(run({"/bin/printf", "a\\nb\\n\\nlast"}, &output), ResultOk);
    EXPECT_EQ(output, "a\nb\n\nlast\n");

    EXPECT_EQ(run({"/bin/true"}, &output), ResultOk);
    EXPECT_EQ(output, "");
    EXPECT_EQ(run({"/bin/true"}, nullptr), ResultOk);
}

TEST_F(PrivilegedCommand, NonZeroExitIsStillOkButReported)
{
    std::string output;
    int status = 0;
    EXPECT_EQ(run({probe.c_str(), "exit", "7"}, &output, &status), ResultOk);
    // The status has the form that wait() gives, so the exit code may be read only after WIFEXITED
    // holds.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(BrellinTest::zombieChildren(), 0);
}

TEST_F(PrivilegedCommand, FailuresInTheirOrder)
{
    std::string output = "stale";
    int status = 0;

    Platform::overrideExecutablePath("/nonexistent/folder/program");
    // An early failure still clears output and sets status to -1, so old values cannot be taken
    // for results.
    EXPECT_EQ(run({"/bin/true"}, &output, &status), ResultHelperToolMissing);
    EXPECT_EQ(output, "");
    EXPECT_EQ(status, -1);
    Platform::overrideExecutablePath("");

    agent.lapse();
    agent.setDialogAnswer(ScriptedAgent::Cancel);
    EXPECT_EQ(run({"/bin/true"}, &output), ResultInsufficientPrivileges);

    BrellinTest::TempDir folder;
    BrellinTest::writeFile(folder.file("Trenvask"), "not a program", 0644);
    // Only the folder of this path counts, and the helper in it has no execute bit. The dialog
    // answer is still Cancel, so the rights must come from grant().
    Platform::overrideExecutablePath(folder.file("Utility"));
    agent.grant();
    EXPECT_EQ(run({"/bin/true"}, &output), ResultElevatedExecFailed);
    Platform::overrideExecutablePath("");
}

// A layer that ran the helper without first obtaining the admin right for the tool's own
// path would pass the other tests; these two would catch it.
TEST_F(PrivilegedCommand, ToolRightRefusedMeansTheHelperNeverRuns)
{
    agent.refuse({kAuthorizationRightExecute, helperToolPath()});
    ASSERT_TRUE(hasAdminRights(false)) << "the bare right stays granted";
    BrellinTest::TempDir folder;
    const std::string marker = folder.file("started");
    std::string output = "stale";
    EXPECT_EQ(run({"/usr/bin/touch", marker.c_str()}, &output), ResultNotRoot);
    EXPECT_EQ(output, "");
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the helper ran";
    EXPECT_EQ(BrellinTest::zombieChildren(), 0);
}

TEST_F(PrivilegedCommand, ToolRightIsObtainedInteractivelyBeforeTheRun)
{
    // Only the dialog grants the tool's right, so the run itself cannot obtain it.
    const Platform::AuthorizationRight toolRight{kAuthorizationRightExecute, helperToolPath()};
    agent.refuseWithoutInteraction(toolRight);
    BrellinTest::TempDir folder;
    const std::string marker = folder.file("started");
    EXPECT_EQ(run({"/usr/bin/touch", marker.c_str()}, nullptr), ResultOk);
    EXPECT_EQ(access(marker.c_str(), F_OK), 0) << "the helper did not run";

    const std::vector<Platform::AuthorizationRequest> seen = agent.requestsSeen();
    const auto asked = std::find_if(seen.begin(), seen.end(), [&](const auto &request) {
        return request.rights == std::vector<Platform::AuthorizationRight>{toolRight};
    });
    ASSERT_NE(asked, seen.end()) << "the tool's right was never asked for";
    EXPECT_EQ(asked->flags, kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights |
                                kAuthorizationFlagPreAuthorize);
}
