// The diagnostics report's cost when the server log is large: writeDiagnostics with a
// 50 MB log of 80-byte lines against cp of the same file (runs interleaved, medians
// compared), and the report writer's peak memory with a 50 MB and a 200 MB log, each
// measured in a child process of its own (this program in its child mode) by getrusage.

#include "Core/Base/settings.h"
#include "Core/Licensing/diagnostics.h"
#include "Platform/executablepath.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. Handing it to posix_spawn is how a child gets the
// variables BenchRoot sets.
extern char **environ;

namespace {

constexpr size_t megabyte = 1024 * 1024;
// Starts and ends with a slash, so it can follow the root and precede a file name directly.
const char *const dataFolder = "/Library/Application Support/TheBrellin/FLEXlm/";

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "diagnostics_bench: %s\n", what.c_str());
    std::exit(1);
}

// A system root with just enough of an installation for the report to copy the log.
class BenchRoot
{
public:
    BenchRoot()
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/brellin-bench-XXXXXX";
        // mkdtemp replaces the X's in the string itself, so root can only be taken from pattern
        // afterwards.
        if (!mkdtemp(pattern.data()))
            fail("mkdtemp failed");
        root = pattern;
        for (const std::string &folder : folders())
            mkdir((root + folder).c_str(), 0755);
        writeText(plist(), "<dict/>\n");
        // Set in the environment so that it holds for writeDiagnostics in this process and in the
        // child alike.
        setenv("BRELLIN_SYSTEM_ROOT", root.c_str(), 1);
        // A value inherited from the calling shell must not reach the report writer or the child.
        unsetenv("BRELLIN_SERVER_LOG");
        // No helper tool: the status query ends at once instead of timing a process.
        Platform::overrideExecutablePath(root + "/nohelper/diagnostics_bench");
    }
    ~BenchRoot()
    {
        // Some of these may not exist, for instance if no report was written; unlink then fails
        // and the result is ignored.
        for (const std::string &file : {serverLog(), report(), copy(), plist()})
            unlink(file.c_str());
        const std::vector<std::string> created = folders();
        for (auto folder = created.rbegin(); folder != created.rend(); ++folder)
            rmdir((root + *folder).c_str());
        rmdir(root.c_str());
    }

    std::string serverLog() const { return root + dataFolder + "log/brellin.log"; }
    std::string report() const { return root + "/report.log"; }
    std::string copy() const { return root + "/copy.log"; }

    // size bytes of 80-byte lines.
    void writeServerLog(size_t size) const
    {
        // 79 characters and the newline make 80 bytes; the prefix overwrites the first 19.
        std::string line(79, 'x');
        std::memcpy(line.data(), "12:00:00 (brellin) ", 19);
        line += '\n';
        std::string block;
        // Whole lines are added until the block reaches a megabyte: 13108 lines, 1048640 bytes.
        while (block.size() < megabyte)
            block += line;
        FILE *file = std::fopen(serverLog().c_str(), "w");
        if (!file)
            fail("cannot write the server log");
        // The last write is cut to what remains. For 50 MB that means 49 full blocks and one of
        // 1045440 bytes, which still ends on a whole line.
        for (size_t written = 0; written < size; written += block.size())
            std::fwrite(block.data(), 1, std::min(block.size(), size - written), file);
        std::fclose(file);
    }

private:
    // Parents stand before their children: mkdir creates one level at a time, and the destructor
    // goes backwards because rmdir removes only empty folders.
    static std::vector<std::string> folders()
    {
        const std::string data = dataFolder;
        return {"/Library",
                "/Library/LaunchDaemons",
                "/Library/Application Support",
                "/Library/Application Support/TheBrellin",
                data,
                data + "log",
                "/nohelper"};
    }
    std::string plist() const
    {
        return root + "/Library/LaunchDaemons/" + Brellin::Settings::serverJobLabel + ".plist";
    }

    static void writeText(const std::string &path, const std::string &text)
    {
        FILE *file = std::fopen(path.c_str(), "w");
        if (!file)
            fail("cannot write " + path);
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }

    std::string root;
};

// Runs arguments and waits; returns the child's peak resident size in kilobytes.
long runAndMeasure(const std::vector<std::string> &arguments)
{
    // The pointers borrow from arguments, which must stay unchanged until the child has been
    // started.
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        fail("cannot start " + arguments[0]);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, so earlier children do not affect the figure. A
    // child that fails ends the benchmark, as its numbers would mean nothing.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(arguments[0] + " failed");
    return usage.ru_maxrss;
}

double seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so the caller's order survives the sort. The seven samples of a run give index 3,
// the fourth smallest; an empty vector is not allowed.
double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Alternating the two spreads any drift in the machine's load over both. The time for cp includes
// starting the process and waiting for it, while the report is written in this process.
void compareWithCopy(const BenchRoot &root)
{
    constexpr int rounds = 7;
    std::vector<double> report;
    std::vector<double> copy;
    for (int round = 0; round < rounds; ++round) {
        // Removed outside the timed part, so each run creates its file anew and the deletion is
        // not measured.
        unlink(root.report().c_str());
        report.push_back(seconds([&root] {
            if (Brellin::Licensing::writeDiagnostics(root.report()) != ResultOk)
                fail("writeDiagnostics failed");
        }));
        unlink(root.copy().c_str());
        copy.push_back(seconds([&root] {
            runAndMeasure({"/bin/cp", root.serverLog(), root.copy()});
        }));
    }
    // Medians of 100 ms and 50 ms give 2.00 and "ok". A missed goal is only printed; the exit
    // status stays 0.
    const double ratio = median(report) / median(copy);
    std::printf("writeDiagnostics, 50 MB server log: %.1f ms; cp of the log: %.1f ms\n",
                median(report) * 1000, median(copy) * 1000);
    std::printf("ratio writeDiagnostics / cp: %.2f (goal: at most 2.5) %s\n", ratio,
                ratio <= 2.5 ? "ok" : "MISSED");
}

// Each size gets a fresh child, because a process's peak never falls again: within one process,
// the figure for the second log would include the first.
void comparePeakMemory(const BenchRoot &root, const std::string &self)
{
    std::vector<long> peaks;
    for (const size_t size : {50 * megabyte, 200 * megabyte}) {
        root.writeServerLog(size);
        unlink(root.report().c_str());
        peaks.push_back(runAndMeasure({self, "--write-report", root.report()}));
    }
    const double difference = (peaks[1] - peaks[0]) / 1024.0;
    std::printf("peak memory of writeDiagnostics: %.1f MB with a 50 MB log, %.1f MB with a "
                "200 MB log\n",
                peaks[0] / 1024.0, peaks[1] / 1024.0);
    std::printf("difference: %.1f MB (goal: at most 5 MB) %s\n", difference,
                difference <= 5 ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    // Child mode: one report under the root that the parent set up.
    if (argc == 3 && std::string(argv[1]) == "--write-report") {
        // The environment passes to the child but the parent's override does not, so it is
        // repeated here. This mode needs BRELLIN_SYSTEM_ROOT to be set, as the parent does.
        Platform::overrideExecutablePath(std::string(std::getenv("BRELLIN_SYSTEM_ROOT")) +
                                         "/nohelper/diagnostics_bench");
        return Brellin::Licensing::writeDiagnostics(argv[2]) == ResultOk ? 0 : 1;
    }

    // Taken before BenchRoot overrides the path, because comparePeakMemory has to start this very
    // program.
    const std::string self = Platform::executablePath();
    BenchRoot root;
    root.writeServerLog(50 * megabyte);
    compareWithCopy(root);
    comparePeakMemory(root, self);
    return 0;
}
