/*
 * Checks that a command and its arguments pass through Trenvask unchanged and that its output and
 * wait status come back. Tests on the Helper fixture go through runPrivilegedCommand with a
 * scripted agent in place, while the plain Trenvask tests spawn the executable themselves to
 * control its descriptors and signals. Both routes return an Outcome, whose raw status goes
 * through exitCode or the wait macros. The probe program usually serves as the command, because
 * its output for each mode is known exactly.
 */
#include "Core/Licensing/adminrights.h"

#include "tests/support/scriptedagent.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using Brellin::Licensing::runPrivilegedCommand;

extern char **environ;

namespace {

const std::string probe = std::string(BRELLIN_BIN_DIR) + "/trenvask_probe";
const std::string trenvask = std::string(BRELLIN_BIN_DIR) + "/Trenvask";

// Matches the probe's "args" output, two lowercase digits per byte. The unsigned loop variable
// matters: byte 0xff must index digits 15 and 15, where a signed char would give a negative index.
std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

struct Outcome {
    ResultCode result;
    std::string output;
    // A wait status, not an exit code; it stays -1 when no status was stored.
    int status;
};

Outcome throughHelper(std::vector<std::string> arguments)
{
    // These pointers borrow from the by-value arguments, which live until the function returns, so
    // the vector must not be changed once they are taken.
    std::vector<const char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    Outcome outcome{ResultOk, {}, -1};
    outcome.result = runPrivilegedCommand(argv.data(), true, &outcome.output, &outcome.status);
    return outcome;
}

// Trenvask started directly, with descriptors closed as asked, for what the layer hides.
Outcome direct(std::vector<std::string> arguments, std::vector<int> closed = {})
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the new program; the copy that dup2 puts on
    // standard output does not carry the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {ResultOk, "pipe failed", -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    for (int fd : closed)
        posix_spawn_file_actions_addclose(&actions, fd);
    // File actions run in the order they were added, so the pipe is already on standard output
    // when everything from descriptor 3 upwards is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<char *> argv{const_cast<char *>(trenvask.c_str())};
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, trenvask.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or the read loop below would never see the end of the
    // output.
    close(fds[1]);
    Outcome outcome{ResultOk, {}, -1};
    char buffer[4096];
    ssize_t n;
    // Reading to the end before waiting lets the child write more than the pipe holds; waiting
    // first could leave both sides blocked.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        outcome.output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    // After a failed spawn there is no child to wait for, and the status stays -1.
    if (spawned == 0)
        waitpid(pid, &outcome.status, 0);
    return outcome;
}

// Gives -1 for a command ended by a signal and for the initial status -1, whose low bits do not
// describe a normal exit.
int exitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class Helper : public testing::Test
{
protected:
    BrellinTest::ScriptedAgent agent{BrellinTest::ScriptedAgent::Authenticate, true};
};

// What is passed in and what the command must receive; the two differ only where an escaped blank
// is resolved.
struct Hostile {
    const char *name;
    std::string argument;
    std::string arrives;
};

class HostileArgument : public Helper, public testing::WithParamInterface<Hostile>
{
};

TEST_P(HostileArgument, ArrivesAsOneLiteralArgument)
{
    const Outcome outcome = throughHelper({probe, "args", GetParam().argument, "end"});
    ASSERT_EQ(outcome.result, ResultOk);
    EXPECT_EQ(outcome.output, hex(GetParam().arrives) + "\n" + hex("end") + "\n");
    EXPECT_EQ(exitCode(outcome.status), 0);
}

// Of the backslash sequences, only the one before a blank loses its backslash. The large case,
// 102400 bytes, stays below the 128 KiB Linux allows for a single argument.
INSTANTIATE_TEST_SUITE_P(
    Arguments, HostileArgument,
    testing::Values(Hostile{"blanks", "a  b c", "a  b c"},
                    Hostile{"escaped_blanks", "/Library/My\\ Server/lmutil", "/Library/My Server/lmutil"},
                    Hostile{"other_escapes_stay", "a\\tb\\\\c", "a\\tb\\\\c"},
                    Hostile{"lone_backslash_at_end", "tail\\", "tail\\"},
                    Hostile{"quotes", "'single' \"double\"", "'single' \"double\""},
                    Hostile{"semicolon", "x; touch /tmp/brellin-owned", "x; touch /tmp/brellin-owned"},
                    Hostile{"command_substitution", "$(id)", "$(id)"},
                    Hostile{"backticks", "`id`", "`id`"},
                    Hostile{"newline", "one\ntwo", "one\ntwo"},
                    Hostile{"leading_dash", "-rf", "-rf"},
                    Hostile{"large", std::string(100 * 1024, 'q'), std::string(100 * 1024, 'q')},
                    Hostile{"not_utf8", "\xff\xfe\x80 \xc3", "\xff\xfe\x80 \xc3"}),
    [](const testing::TestParamInfo<Hostile> &info) { return std::string(info.param.name); });

TEST_F(Helper, TwentyMegabytesArriveWhole)
{
    // A multiple of 100, so the probe writes 200,000 full lines. That is far beyond a pipe's
    // capacity, so the output has to be drained while the command runs.
    const long bytes = 20L * 1000 * 1000;
    const Outcome outcome = throughHelper({probe, "emit", std::to_string(bytes)});
    EXPECT_EQ(outcome.result, ResultOk);
    EXPECT_EQ(outcome.output.size(), static_cast<size_t>(bytes));
    EXPECT_EQ(outcome.output.find_first_not_of("x\n"), std::string::npos);
}

TEST_F(Helper, KilledOrMissingCommandsReturnAndLeaveNoZombie)
{
    const Outcome killed = throughHelper({probe, "die"});
    EXPECT_EQ(killed.result, ResultOk);
    // Asserted first because WTERMSIG means something only for a status that reports a signal.
    ASSERT_TRUE(WIFSIGNALED(killed.status));
    EXPECT_EQ(WTERMSIG(killed.status), SIGKILL);

    // A command that cannot be found is not a failure of the call: the result is still ResultOk
    // and only exit code 127 tells.
    const Outcome missing = throughHelper({"/nonexistent/command", "x"});
    EXPECT_EQ(missing.result, ResultOk);
    EXPECT_EQ(missing.output, "");
    EXPECT_EQ(exitCode(missing.status), 127);
    EXPECT_EQ(BrellinTest::zombieChildren(), 0);
}

TEST_F(Helper, CommandIsRelativeToTheWorkingDirectoryNeverSearched)
{
    BrellinTest::TempDir folder;
    BrellinTest::writeFile(folder.file("script.sh"), "#!/bin/sh\necho from script\n", 0755);
    BrellinTest::writeFile(folder.file("plain"), "#!/bin/sh\necho no\n", 0644);
    char *previous = get_current_dir_name();
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    const Outcome relative = throughHelper({"./script.sh"});
    // A bare name that is not in the folder but is normally found on PATH, so a search would give
    // 0 instead of 127.
    const Outcome searched = throughHelper({"true"});
    const Outcome notExecutable = throughHelper({"./plain"});
    // The working directory is process-wide, so it is put back before the outcomes are checked.
    EXPECT_EQ(chdir(previous), 0);
    free(previous);

    EXPECT_EQ(relative.output, "from script\n");
    EXPECT_EQ(exitCode(searched.status), 127) << "no PATH search";
    EXPECT_EQ(exitCode(notExecutable.status), 126);
}

TEST(Trenvask, WithoutACommandPrintsUsage)
{
    const Outcome outcome = direct({});
    EXPECT_NE(exitCode(outcome.status), 0);
    EXPECT_EQ(outcome.output, "") << "usage goes to standard error";
}

TEST(Trenvask, ExitStatusIsTheCommands)
{
    EXPECT_EQ(exitCode(direct({probe, "exit", "42"}).status), 42);
}

TEST(Trenvask, ClosedStandardDescriptorsAreOpenedForTheCommand)
{
    // The list must be exactly 0, 1 and 2: a missing number means a descriptor left closed, an
    // extra one a leak. The probe leaves out the descriptor it reads the directory with.
    const Outcome outcome = direct({probe, "fds"}, {STDIN_FILENO, STDERR_FILENO});
    EXPECT_EQ(outcome.output, "0\n1\n2\n");
}

TEST(Trenvask, IgnoredSignalsAreNotInherited)
{
    // An ignored signal stays ignored across exec, unlike one with a handler, so the spawned
    // Trenvask starts with SIGPIPE ignored and has to undo that for its command.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const Outcome outcome = direct({probe, "ignored"});
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_FALSE(BrellinTest::signalIgnored(outcome.output, SIGPIPE)) << outcome.output;
}
