// The cost of the privileged road: runPrivilegedCommand of the simulated
// "sudo launchctl list" through Trenvask against a bare posix_spawn of the same
// command chain, and Trenvask's own start-up against the command alone. Runs are
// interleaved and the medians compared, so both sides see the same machine load.
//
// Every run is checked, so that a broken chain never prints a figure: each command ends
// with status 0, the bare listing names the server's job, the layer hands on that same
// listing unchanged, and Trenvask running /bin/true prints nothing. The first wrong run
// ends the program with 1 and a line saying what was wrong.
//
//   bench_privileged [--check]     --check: a few rounds, each checked, no goal judged

#include "Core/Base/settings.h"
#include "Core/Base/stringtools.h"
#include "Core/Licensing/adminrights.h"
#include "Platform/childprocess.h"

#include "bench/support/checkmode.h"
#include "bench/support/waitstatus.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// What one run gave: its output, and what went wrong (empty when it ended well).
struct Outcome
{
    std::string output;
    std::string wrong;
};

// Spawns argv with its output on a pipe, reads it to the end and reaps the child.
Outcome bareRun(const std::vector<std::string> &arguments)
{
    Outcome outcome;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        outcome.wrong = "no pipe for " + arguments[0];
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        outcome.wrong = arguments[0] + " could not be started: " + std::strerror(spawned);
        return outcome;
    }
    char buffer[4096];
    ssize_t length;
    while ((length = read(fds[0], buffer, sizeof buffer)) > 0 || (length < 0 && errno == EINTR)) {
        if (length > 0)
            outcome.output.append(buffer, size_t(length));
    }
    close(fds[0]);
    const int status = Platform::waitForChild(pid);
    if (!BrellinBench::endedWell(status))
        outcome.wrong = arguments[0] + " " + BrellinBench::howItEnded(status);
    return outcome;
}

Outcome layerRun(const std::vector<std::string> &arguments)
{
    std::vector<const char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    Outcome outcome;
    int waitStatus = -1;
    const ResultCode result =
        Brellin::Licensing::runPrivilegedCommand(argv.data(), false, &outcome.output, &waitStatus);
    if (result != ResultOk)
        outcome.wrong = "runPrivilegedCommand gave " + Brellin::toString(result) + " (" +
                        Brellin::Licensing::errorText(result) + ")";
    else if (!BrellinBench::endedWell(waitStatus))
        outcome.wrong = "Trenvask " + BrellinBench::howItEnded(waitStatus);
    return outcome;
}

bool listsServerJob(const std::string &listing)
{
    return listing.find(Brellin::Settings::serverJobLabel) != std::string::npos;
}

// One side of a comparison: a run, and what its output must be (empty when right).
struct Side
{
    std::function<Outcome()> run;
    std::function<std::string(const std::string &output)> check;
};

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct Rounds
{
    int warm;
    int timed;
};

// Runs side once, timed, and checks what it gave; false after a line saying what was wrong.
bool timedRun(const char *title, const char *sideName, const Side &side,
              std::vector<double> &samples)
{
    const auto start = Clock::now();
    const Outcome outcome = side.run();
    samples.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    std::string wrong = outcome.wrong;
    if (wrong.empty())
        wrong = side.check(outcome.output);
    if (wrong.empty())
        return true;
    std::fprintf(stderr, "bench_privileged: %s, %s: %s\n", title, sideName, wrong.c_str());
    return false;
}

// goal: the ratio's upper bound, judged unless this is a check run (goal 0).
bool compare(const char *title, const Side &measured, const Side &baseline, Rounds rounds,
             double goal, const char *checked)
{
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int i = 0; i < rounds.warm + rounds.timed; ++i) {
        if (!timedRun(title, "measured", measured, ours) ||
            !timedRun(title, "baseline", baseline, theirs))
            return false;
        if (i + 1 == rounds.warm) { // the caches are warm
            ours.clear();
            theirs.clear();
        }
    }
    const double ratio = median(ours) / median(theirs);
    std::printf("%-44s %9.3f ms  baseline %9.3f ms  ratio %.2fx", title, median(ours) * 1e3,
                median(theirs) * 1e3, ratio);
    if (goal > 0)
        std::printf(" (goal within %.1fx) %s\n", goal, ratio <= goal ? "met" : "NOT MET");
    else
        std::printf("\n  checked %d runs a side: %s\n", rounds.warm + rounds.timed, checked);
    return true;
}

bool measure(const std::string &root, bool checkOnly)
{
    const std::vector<std::string> list{root + "/usr/bin/sudo", root + "/bin/launchctl", "list"};
    const Outcome reference = bareRun(list);
    if (!reference.wrong.empty() || !listsServerJob(reference.output)) {
        std::fprintf(stderr, "bench_privileged: the bare sudo launchctl list: %s\n",
                     reference.wrong.empty() ? "the server's job is not listed"
                                             : reference.wrong.c_str());
        return false;
    }
    const Side layerList{[&] { return layerRun(list); },
                         [&](const std::string &output) {
                             return output == reference.output
                                        ? std::string()
                                        : "the listing through Trenvask is not the bare one:\n" +
                                              output;
                         }};
    const Side bareList{[&] { return bareRun(list); },
                        [](const std::string &output) {
                            return listsServerJob(output)
                                       ? std::string()
                                       : "the listing does not name the server's job:\n" + output;
                        }};
    const auto printsNothing = [](const std::string &output) {
        return output.empty() ? std::string() : "/bin/true printed:\n" + output;
    };
    const std::string trenvask = Brellin::Licensing::helperToolPath();
    const Side throughTrenvask{[&] { return bareRun({trenvask, "/bin/true"}); }, printsNothing};
    const Side alone{[] { return bareRun({"/bin/true"}); }, printsNothing};

    const Rounds listRounds = checkOnly ? Rounds{1, 3} : Rounds{5, 200};
    const Rounds trueRounds = checkOnly ? Rounds{1, 3} : Rounds{5, 500};
    return compare("runPrivilegedCommand(sudo launchctl list)", layerList, bareList, listRounds,
                   checkOnly ? 0 : 1.3,
                   "each ResultOk, the chain ended with 0 and the bare chain's listing, "
                   "which names the server's job") &&
           compare("Trenvask /bin/true", throughTrenvask, alone, trueRounds, checkOnly ? 0 : 1.5,
                   "each ended with 0 and printed nothing");
}

} // namespace

int main(int argc, char **argv)
{
    const bool checkOnly = BrellinBench::takeCheckFlag(argc, argv);
    char pattern[] = "/tmp/brellin-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("bench_privileged: mkdtemp");
        return 1;
    }
    const std::string root = pattern;
    const std::string layout = std::string(BRELLIN_SIM_DIR) + "/layout.sh";
    const Outcome laidOut = bareRun({"/bin/sh", layout, root, "running"});
    setenv("BRELLIN_SYSTEM_ROOT", root.c_str(), 1);

    bool right = laidOut.wrong.empty();
    if (!right)
        std::fprintf(stderr, "bench_privileged: the simulated installation: %s\n",
                     laidOut.wrong.c_str());
    else
        right = measure(root, checkOnly);

    bareRun({"/bin/rm", "-rf", root});
    return right ? 0 : 1;
}
