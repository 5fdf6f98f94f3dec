#include "Platform/authorization.h"
#include "Platform/authorizationagent.h"
#include "Platform/executablepath.h"
#include "Platform/systemroot.h"
#include "Platform/systemversion.h"

#include "tests/support/scriptedagent.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const std::string probe = std::string(BRELLIN_BIN_DIR) + "/trenvask_probe";

struct ToolRun
{
    OSStatus status = errAuthorizationInternal;
    std::string output;
    int waitStatus = -1;
};

ToolRun execute(const std::string &tool, std::vector<const char *> arguments)
{
    AuthorizationRef reference = nullptr;
    ToolRun run;
    if (AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &reference) != 0)
        return run;
    arguments.push_back(nullptr);
    FILE *pipe = nullptr;
    run.status = AuthorizationExecuteWithPrivileges(
        reference, tool.c_str(), 0, const_cast<char *const *>(arguments.data()), &pipe);
    if (pipe) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            run.output.append(buffer, n);
        const pid_t pid = AuthorizationTakeProcessId(pipe);
        EXPECT_EQ(AuthorizationTakeProcessId(pipe), -1) << "a pid is handed out once";
        fclose(pipe);
        EXPECT_EQ(waitpid(pid, &run.waitStatus, 0), pid);
    }
    AuthorizationFree(reference, 0);
    return run;
}

} // namespace

TEST(ExecuteWithPrivileges, RunsTheToolWithItsArgumentsAndReportsItsStatus)
{
    // The blank and the shell substitution arrive as plain bytes, 61 20 62 and 24 28 69 64 29, so
    // no shell interprets the arguments.
    const ToolRun run = execute(probe, {"args", "a b", "$(id)"});
    EXPECT_EQ(run.status, errAuthorizationSuccess);
    EXPECT_EQ(run.output, "612062\n2428696429\n"); // hex of "a b" and "$(id)"
    EXPECT_TRUE(WIFEXITED(run.waitStatus));

    // The tool's own exit code is found in the wait status, whereas run.status tells whether it
    // could be started.
    const ToolRun failing = execute(probe, {"exit", "3"});
    ASSERT_TRUE(WIFEXITED(failing.waitStatus));
    EXPECT_EQ(WEXITSTATUS(failing.waitStatus), 3);
}

TEST(ExecuteWithPrivileges, ChildSeesOnlyStandardDescriptorsAndNullInput)
{
    const int leaked = open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    // A lower number would be one of the standard descriptors, and the expected list could not
    // show a leak.
    ASSERT_GE(leaked, 3);
    const ToolRun run = execute(probe, {"fds"});
    close(leaked);
    EXPECT_EQ(run.output, "0\n1\n2\n");

    // /proc/self refers to the started readlink process, so it prints what its own standard input
    // is connected to.
    const ToolRun input = execute("/bin/readlink", {"/proc/self/fd/0"});
    EXPECT_EQ(input.output, "/dev/null\n");
}

TEST(ExecuteWithPrivileges, ChildStartsWithDefaultSignals)
{
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const ToolRun run = execute(probe, {"ignored"});
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_FALSE(BrellinTest::signalIgnored(run.output, SIGPIPE)) << run.output;
}

TEST(ExecuteWithPrivileges, MissingToolFailsWithoutLeavingAChild)
{
    // The failed start is reported by the call itself, and the child used for the attempt must
    // already have been collected.
    const ToolRun run = execute("/nonexistent/tool", {});
    EXPECT_EQ(run.status, errAuthorizationToolExecuteFailure);
    EXPECT_EQ(BrellinTest::zombieChildren(), 0);

    FILE *pipe = nullptr;
    // A null reference is refused, and the caller's pipe pointer stays null.
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(nullptr, probe.c_str(), 0, nullptr, &pipe),
              errAuthorizationInvalidRef);
    EXPECT_EQ(pipe, nullptr);
}

TEST(ExecuteWithPrivileges, WithoutAPipeTheCallWaitsForTheTool)
{
    AuthorizationRef reference = nullptr;
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, 0, &reference), errAuthorizationSuccess);
    const char *arguments[] = {"emit", "10", nullptr};
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(reference, probe.c_str(), 0,
                                                 const_cast<char *const *>(arguments), nullptr),
              errAuthorizationSuccess);
    EXPECT_EQ(BrellinTest::zombieChildren(), 0);

    BrellinTest::ScriptedAgent refusing(BrellinTest::ScriptedAgent::Deny);
    BrellinTest::TempDir folder;
    const std::string marker = folder.file("started");
    const char *touchMarker[] = {marker.c_str(), nullptr};
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(reference, "/usr/bin/touch", 0,
                                                 const_cast<char *const *>(touchMarker), nullptr),
              errAuthorizationDenied);
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the tool was started";
    AuthorizationFree(reference, 0);
}

// The right AuthorizationExecuteWithPrivileges needs: the admin right for the very tool.
// Each row prepares the agent and the reference, then runs touch, which leaves a marker
// only when it was started.
namespace {

using BrellinTest::ScriptedAgent;

const std::string touch = "/usr/bin/touch";

OSStatus askFor(AuthorizationRef reference, const std::string &value, AuthorizationFlags flags)
{
    AuthorizationItem item{kAuthorizationRightExecute, value.size(),
                           const_cast<char *>(value.data()), 0};
    AuthorizationRights rights{1, &item};
    return AuthorizationCopyRights(reference, &rights, nullptr, flags, nullptr);
}

struct ExecuteCase
{
    const char *name;
    bool (*prepare)(ScriptedAgent &agent, AuthorizationRef reference);
    bool runs;
};

void PrintTo(const ExecuteCase &row, std::ostream *out)
{
    *out << row.name;
}

class ExecuteRight : public testing::TestWithParam<ExecuteCase>
{
};

const ExecuteCase executeCases[] = {
    {"NoRightAndNoneWithoutInteraction", [](ScriptedAgent &, AuthorizationRef) { return true; },
     false},
    {"BareRightHeldToolRightRefused",
     [](ScriptedAgent &agent, AuthorizationRef reference) {
         agent.refuse({kAuthorizationRightExecute, touch});
         return askFor(reference, "", 0x13) == errAuthorizationSuccess;
     },
     false},
    {"RightForAnotherToolHeld",
     [](ScriptedAgent &agent, AuthorizationRef reference) {
         const bool granted = askFor(reference, "/bin/true", 0x13) == errAuthorizationSuccess;
         agent.lapse();
         return granted;
     },
     false},
    {"GrantedEarlierThenLapsed",
     [](ScriptedAgent &agent, AuthorizationRef reference) {
         const bool granted = askFor(reference, touch, 0x13) == errAuthorizationSuccess;
         agent.lapse(); // held rights last until a request is refused
         return granted;
     },
     true},
    {"GrantedEarlierThenRefusedAtTheNextRequest",
     [](ScriptedAgent &agent, AuthorizationRef reference) {
         const bool granted = askFor(reference, touch, 0x13) == errAuthorizationSuccess;
         agent.lapse();
         return granted && askFor(reference, touch, 0x12) == errAuthorizationInteractionNotAllowed;
     },
     false},
    {"ObtainedWithoutInteraction",
     [](ScriptedAgent &agent, AuthorizationRef) {
         agent.grant();
         return true;
     },
     true},
    {"GrantedOnlyWithTheDialog",
     [](ScriptedAgent &agent, AuthorizationRef) {
         agent.grant();
         agent.refuseWithoutInteraction({kAuthorizationRightExecute, touch});
         return true;
     },
     false},
};

} // namespace

TEST_P(ExecuteRight, RunsOnlyWithTheToolsAdminRight)
{
    const ExecuteCase &row = GetParam();
    ScriptedAgent agent(ScriptedAgent::Authenticate);
    AuthorizationRef reference = nullptr;
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, 0, &reference), errAuthorizationSuccess);
    ASSERT_TRUE(row.prepare(agent, reference));
    const size_t requestsBefore = agent.requestsSeen().size();
    const int dialogsBefore = agent.dialogsShown();

    BrellinTest::TempDir folder;
    const std::string marker = folder.file("started");
    char *const arguments[] = {const_cast<char *>(marker.c_str()), nullptr};
    FILE *pipe = nullptr;
    const OSStatus status =
        AuthorizationExecuteWithPrivileges(reference, touch.c_str(), 0, arguments, &pipe);
    if (pipe) {
        const pid_t pid = AuthorizationTakeProcessId(pipe);
        fclose(pipe);
        waitpid(pid, nullptr, 0);
    }

    EXPECT_EQ(status, row.runs ? errAuthorizationSuccess : errAuthorizationDenied);
    EXPECT_EQ(pipe != nullptr, row.runs);
    EXPECT_EQ(access(marker.c_str(), F_OK) == 0, row.runs) << "whether the tool was started";
    EXPECT_EQ(agent.dialogsShown(), dialogsBefore);
    const std::vector<Platform::AuthorizationRequest> seen = agent.requestsSeen();
    const std::vector<Platform::AuthorizationRight> toolRight{{kAuthorizationRightExecute, touch}};
    for (size_t i = requestsBefore; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].rights, toolRight);
        EXPECT_FALSE(seen[i].interactionAllowed());
    }
    EXPECT_EQ(BrellinTest::zombieChildren(), 0);
    AuthorizationFree(reference, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, ExecuteRight, testing::ValuesIn(executeCases),
                         [](const testing::TestParamInfo<ExecuteCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(Agents, DefaultAgentGrantsRootOnly)
{
    const Platform::AuthorizationRequest interactive{{{kAuthorizationRightExecute, probe}}, 0x13};
    const Platform::AuthorizationRequest plain{{{kAuthorizationRightExecute, ""}}, 0x12};
    auto &agent = Platform::defaultAuthorizationAgent();
    EXPECT_EQ(agent.requestRights(interactive), errAuthorizationSuccess);
    EXPECT_EQ(agent.requestRights(plain), errAuthorizationSuccess);
    const ToolRun run = execute(probe, {"exit", "0"}); // a fresh reference, no right asked
    EXPECT_EQ(run.status, errAuthorizationSuccess);

    const int code = BrellinTest::runAsNobody([&] {
        if (agent.requestRights(interactive) != errAuthorizationDenied)
            return 1;
        if (agent.requestRights(plain) != errAuthorizationInteractionNotAllowed)
            return 2;
        const ToolRun refused = execute(probe, {"exit", "0"});
        return refused.status == errAuthorizationDenied && refused.waitStatus == -1 ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
}

TEST(Agents, SeeEveryItemWithItsValueAndTheFlags)
{
    BrellinTest::ScriptedAgent agent(BrellinTest::ScriptedAgent::Authenticate, true);
    AuthorizationRef reference = nullptr;
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, 0, &reference), errAuthorizationSuccess);
    char value[] = "/a tool\0x"; // its bytes, a zero byte among them
    AuthorizationItem items[] = {{kAuthorizationRightExecute, 0, nullptr, 0},
                                 {"other.right", sizeof value - 1, value, 0}};
    AuthorizationRights rights{2, items};
    EXPECT_EQ(AuthorizationCopyRights(reference, &rights, nullptr, 0x13, nullptr),
              errAuthorizationSuccess);

    AuthorizationItem nameless{nullptr, 0, nullptr, 0};
    AuthorizationItem valueless{kAuthorizationRightExecute, 4, nullptr, 0};
    for (AuthorizationItem &bad : {std::ref(nameless), std::ref(valueless)}) {
        AuthorizationRights malformed{1, &bad};
        EXPECT_EQ(AuthorizationCopyRights(reference, &malformed, nullptr, 0x13, nullptr),
                  errAuthorizationInvalidSet);
    }

    const std::vector<Platform::AuthorizationRequest> seen = agent.requestsSeen();
    ASSERT_EQ(seen.size(), 1u) << "a malformed set reaches no agent";
    EXPECT_EQ(seen[0].flags, 0x13u);
    const std::vector<Platform::AuthorizationRight> expected{
        {kAuthorizationRightExecute, ""}, {"other.right", std::string(value, sizeof value - 1)}};
    EXPECT_EQ(seen[0].rights, expected);
    AuthorizationFree(reference, 0);
}

TEST(Agents, InstalledAgentDecidesAndCountsDialogs)
{
    BrellinTest::ScriptedAgent agent(BrellinTest::ScriptedAgent::Cancel);
    AuthorizationRef reference = nullptr;
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, 0, &reference), errAuthorizationSuccess);
    AuthorizationItem item{kAuthorizationRightExecute, 0, nullptr, 0};
    AuthorizationRights rights{1, &item};

    // 0x13 and 0x12 differ in the lowest bit, and only calls with that bit set can bring up a
    // dialog.
    EXPECT_EQ(AuthorizationCopyRights(reference, &rights, nullptr, 0x13, nullptr),
              errAuthorizationCanceled);
    EXPECT_EQ(AuthorizationCopyRights(reference, &rights, nullptr, 0x12, nullptr),
              errAuthorizationInteractionNotAllowed);
    // Once the dialog has been answered, the right is kept, so the next request succeeds although
    // it may not ask.
    agent.setDialogAnswer(BrellinTest::ScriptedAgent::Authenticate);
    EXPECT_EQ(AuthorizationCopyRights(reference, &rights, nullptr, 0x13, nullptr),
              errAuthorizationSuccess);
    EXPECT_EQ(AuthorizationCopyRights(reference, &rights, nullptr, 0x12, nullptr),
              errAuthorizationSuccess);
    // Ends the kept right, so the same request fails again.
    agent.lapse();
    EXPECT_EQ(AuthorizationCopyRights(reference, &rights, nullptr, 0x12, nullptr),
              errAuthorizationInteractionNotAllowed);
    // One dialog was cancelled and one answered; the three requests with 0x12 added none.
    EXPECT_EQ(agent.dialogsShown(), 2);
    AuthorizationFree(reference, 0);

    // Just the next creation fails, and the one after it works again.
    agent.failCreations(1);
    EXPECT_EQ(AuthorizationCreate(nullptr, nullptr, 0, &reference), errAuthorizationInternal);
    EXPECT_EQ(AuthorizationCreate(nullptr, nullptr, 0, &reference), errAuthorizationSuccess);
    AuthorizationFree(reference, 0);
}

TEST(SystemServices, SystemRootExecutablePathAndVersion)
{
    {
        BrellinTest::ScopedEnv unset("BRELLIN_SYSTEM_ROOT");
        EXPECT_EQ(Platform::systemPath("/usr/bin/sudo"), "/usr/bin/sudo");
    }
    {
        BrellinTest::ScopedEnv empty("BRELLIN_SYSTEM_ROOT", "");
        EXPECT_EQ(Platform::systemPath("/usr/bin/sudo"), "/usr/bin/sudo");
    }
    {
        BrellinTest::ScopedEnv root("BRELLIN_SYSTEM_ROOT", "/tmp/root dir/");
        EXPECT_EQ(Platform::systemPath("/Library/LaunchDaemons/"),
                  "/tmp/root dir/Library/LaunchDaemons/");
    }

    const std::string self = Platform::executablePath();
    EXPECT_EQ(self.substr(self.rfind('/') + 1), "platform_test");
    Platform::overrideExecutablePath("/elsewhere/program");
    EXPECT_EQ(Platform::executablePath(), "/elsewhere/program");
    Platform::overrideExecutablePath("");
    EXPECT_EQ(Platform::executablePath(), self);

    SInt32 major = -1;
    SInt32 minor = -1;
    EXPECT_EQ(Gestalt(gestaltSystemVersionMajor, &major), noErr);
    EXPECT_EQ(Gestalt(gestaltSystemVersionMinor, &minor), noErr);
    EXPECT_GT(major, 0);
    EXPECT_GE(minor, 0);
    EXPECT_NE(Gestalt(0x61626364, &major), noErr);
}
