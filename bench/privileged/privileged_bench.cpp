// The cost of the privileged road: runPrivilegedCommand of the simulated
// "sudo launchctl list" through Trenvask against a bare posix_spawn of the same
// command chain, and Trenvask's own start-up against the command alone. Runs are
// interleaved and the medians compared, so both sides see the same machine load.

#include "Core/Licensing/adminrights.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Spawns argv with its output on a pipe, reads it to the end and reaps the child.
void bareRun(const std::vector<std::string> &arguments)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buffer[4096];
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
}

void layerRun(const std::vector<std::string> &arguments)
{
    std::vector<const char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    std::string output;
    if (Brellin::Licensing::runPrivilegedCommand(argv.data(), false, &output) != ResultOk)
        std::exit(1);
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double seconds(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void compare(const char *title, const std::function<void()> &measured,
             const std::function<void()> &baseline, int rounds, double goal)
{
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int i = 0; i < 5; ++i) { // warm the caches
        measured();
        baseline();
    }
    for (int i = 0; i < rounds; ++i) {
        ours.push_back(seconds(measured));
        theirs.push_back(seconds(baseline));
    }
    const double ratio = median(ours) / median(theirs);
    std::printf("%-44s %9.3f ms  baseline %9.3f ms  ratio %.2fx (goal within %.1fx) %s\n", title,
                median(ours) * 1e3, median(theirs) * 1e3, ratio, goal,
                ratio <= goal ? "met" : "NOT MET");
}

} // namespace

int main()
{
    char pattern[] = "/tmp/brellin-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string root = pattern;
    const std::string layout = std::string(BRELLIN_SIM_DIR) + "/layout.sh";
    bareRun({"/bin/sh", layout, root, "running"});
    setenv("BRELLIN_SYSTEM_ROOT", root.c_str(), 1);

    const std::vector<std::string> list{root + "/usr/bin/sudo", root + "/bin/launchctl", "list"};
    const std::string trenvask = Brellin::Licensing::helperToolPath();
    compare("runPrivilegedCommand(sudo launchctl list)", [&] { layerRun(list); },
            [&] { bareRun(list); }, 200, 1.3);
    compare("Trenvask /bin/true", [&] { bareRun({trenvask, "/bin/true"}); },
            [&] { bareRun({"/bin/true"}); }, 500, 1.5);

    bareRun({"/bin/rm", "-rf", root});
    return 0;
}
