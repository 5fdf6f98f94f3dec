// The diagnostics run's cost when the server log is large, on the path a root user's
// diagnostics run takes: a simulated installation with the server running, the status
// log written and then the report (as the run's status task and report task do), with
// writeDiagnostics run as root with the platform's default authorization agent, so the
// report's rights query and its status query through Trenvask are part of the figure.
//
// - Time: the run (writeServerStatusLog, then writeDiagnostics) with a 50 MB server log
//   of 80-byte lines, against cp of the same log plus one bare spawn of the status
//   query's sudo-and-launchctl chain (runs interleaved, medians compared; goal: 2.0x at
//   most); the same with a 5 MB log for information. Every timed report is checked: each
//   line of both logs dumped in place and the report ended.
// - Memory: the report writer's peak with a 50 MB and a 200 MB log, each in a child
//   process of its own (this program in its child mode), which reads its own peak
//   resident size (VmHWM) when the report is written (goal: the two differ by 5 MB at
//   most). Not getrusage: a child started by posix_spawn inherits in ru_maxrss the
//   parent's peak at the time of the spawn. Each child's report is checked as the timed
//   ones are.
// Each copy of the bare side must be the log's size. The first wrong result ends the
// program with 1 and a line saying what was wrong.
//
//   bench_diagnostics [--check]    must run as root
//                  --check: 1 MB and 4 MB logs, two rounds, every report checked, no goal
//                  judged

#include "Core/Base/stringtools.h"
#include "Core/Licensing/diagnostics.h"
#include "Core/Licensing/serverpaths.h"
#include "Core/Licensing/statuslog.h"
#include "Platform/executablepath.h"

#include "bench/support/barestatuschain.h"
#include "bench/support/checkmode.h"
#include "bench/support/waitstatus.h"
#include "tests/support/siminstallation.h"
#include "tests/support/testenvironment.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// POSIX leaves this declaration to the program. Handing it to posix_spawn is how a child gets the
// variables BenchRoot sets.
extern char **environ;

namespace {

constexpr size_t megabyte = 1024 * 1024;
constexpr double timeGoal = 2.0;
constexpr double memoryGoalMegabytes = 5;

// A wrong result: main reports it, once the installation and the output are gone.
struct Wrong : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string &what)
{
    throw Wrong(what);
}

// The sizes of the logs and the rounds of a run.
struct Plan
{
    std::vector<size_t> timedMegabytes; // the last one's ratio is judged against the goal
    int rounds;
    size_t smallPeakMegabytes;
    size_t largePeakMegabytes;
};
const Plan fullPlan{{5, 50}, 7, 50, 200};
const Plan checkPlan{{1}, 2, 1, 4};

// The simulated installation with the server running and its status log written, whose
// server log writeServerLog replaces; the report and the copy go into a folder of their own.
class BenchInstallation
{
public:
    BenchInstallation() : sim(BrellinTest::SimInstallation::Running)
    {
        if (Brellin::Licensing::writeServerStatusLog() != ResultOk)
            fail("cannot write the status log");
    }

    std::string serverLog() const { return Brellin::Licensing::serverLogPath(); }
    std::string report() const { return output.file("report.log"); }
    std::string copy() const { return output.file("copy.log"); }

    // size bytes of 80-byte lines.
    void writeServerLog(size_t size) const
    {
        std::string line(79, 'x');
        std::memcpy(line.data(), "12:00:00 (brellin) ", 19);
        line += '\n';
        std::string block;
        while (block.size() < megabyte)
            block += line;
        FILE *file = std::fopen(serverLog().c_str(), "w");
        if (!file)
            fail("cannot write the server log");
        for (size_t written = 0; written < size; written += block.size())
            std::fwrite(block.data(), 1, std::min(block.size(), size - written), file);
        if (std::fclose(file) != 0)
            fail("cannot write the server log");
    }

private:
    BrellinTest::SimInstallation sim;
    BrellinTest::ScopedEnv noServerLogVariable{"BRELLIN_SERVER_LOG"};
    BrellinTest::TempDir output;
};

// Runs arguments and waits for a clean end.
void run(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        fail("cannot start " + arguments[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        status = -1;
    if (!BrellinBench::endedWell(status))
        fail(arguments[0] + " " + BrellinBench::howItEnded(status));
}

// This process's peak resident size in kilobytes, 0 when unknown.
long peakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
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

// Checks that the dump of path starts at or after from: its location line, then each line
// of the file after "==> " between the BEGIN and END lines. Returns where the dump ends.
size_t checkDump(const std::string &report, size_t from, const std::string &path)
{
    const std::string begin = "BEGIN FILE CONTENTS ==>\n";
    const std::string end = "END FILE CONTENTS ==>\n\n";
    size_t at = report.find("Server Log Location : " + path + "\n", from);
    if (at != std::string::npos)
        at = report.find(begin, at);
    if (at == std::string::npos)
        fail("the report lacks the contents of " + path);
    at += begin.size();
    const std::string contents = BrellinTest::readFile(path);
    for (size_t line = 0; line < contents.size();) {
        const size_t lineEnd = std::min(contents.find('\n', line), contents.size());
        const size_t length = lineEnd - line;
        if (report.compare(at, 4, "==> ") != 0 ||
            report.compare(at + 4, length, contents, line, length) != 0 ||
            report.compare(at + 4 + length, 1, "\n") != 0)
            fail("the report lacks the line at byte " + std::to_string(line) + " of " + path);
        at += 4 + length + 1;
        line = lineEnd + 1;
    }
    if (report.compare(at, end.size(), end) != 0)
        fail("the contents of " + path + " do not end where the file does");
    return at + end.size();
}

// The first line of report that starts with prefix, without its line feed; empty if none.
std::string lineStartingWith(const std::string &report, const std::string &prefix)
{
    const size_t at = report.find("\n" + prefix);
    if (at == std::string::npos)
        return std::string();
    const size_t end = report.find('\n', at + 1);
    return report.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// A report that did not take the user's path, or lost part of a log, would make the
// figure meaningless.
void checkReport(const BenchInstallation &installation)
{
    const std::string report = BrellinTest::readFile(installation.report());
    // The lines that must read YES, each with the line that tells why it does not.
    const std::pair<const char *, const char *> answers[] = {
        {"User has admin privileges : ", nullptr},
        {"Is Server Running : ", "Server Running Test Error : "}};
    for (const auto &[label, reason] : answers) {
        if (report.find(std::string("\n") + label + "YES\n") != std::string::npos)
            continue;
        std::string what = "the report says \"" + lineStartingWith(report, label) + "\"";
        if (reason)
            what += ", \"" + lineStartingWith(report, reason) + "\"";
        fail(what);
    }
    size_t at = checkDump(report, 0, installation.serverLog());
    at = report.find("===================== LmUtil Output", at);
    if (at == std::string::npos)
        fail("the report lacks the LmUtil Output section after the server log");
    at = checkDump(report, at, Brellin::Licensing::statusLogPath());
    const std::string rule(69, '=');
    const std::string endBanner =
        rule + "\n================ End Brellin License Diagnostics ====================\n" + rule +
        "\n";
    if (report.compare(at, std::string::npos, endBanner) != 0)
        fail("the report does not end with its end banner after the status log");
}

// One diagnostics run as a user's takes: the status task, then the report task.
void runDiagnostics(const BenchInstallation &installation)
{
    const ResultCode status = Brellin::Licensing::writeServerStatusLog();
    if (status != ResultOk)
        fail("writeServerStatusLog gave " + Brellin::toString(status));
    const ResultCode report = Brellin::Licensing::writeDiagnostics(installation.report());
    if (report != ResultOk)
        fail("writeDiagnostics gave " + Brellin::toString(report));
}

void bareCounterpart(const BenchInstallation &installation)
{
    run({"/bin/cp", installation.serverLog(), installation.copy()});
    if (!BrellinBench::runBareStatusChain())
        fail("the bare sudo-and-launchctl chain failed");
}

off_t fileSize(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

void checkCopy(const BenchInstallation &installation)
{
    if (fileSize(installation.copy()) != fileSize(installation.serverLog()))
        fail("the copy of the server log is not the log's size");
}

// The ratio of the run to its bare counterpart with a server log of megabytes.
double compareWithCopy(const BenchInstallation &installation, size_t megabytes, int rounds)
{
    installation.writeServerLog(megabytes * megabyte);
    runDiagnostics(installation);
    checkReport(installation);

    std::vector<double> diagnostics;
    std::vector<double> bare;
    for (int round = 0; round < rounds; ++round) {
        unlink(installation.report().c_str());
        diagnostics.push_back(seconds([&installation] { runDiagnostics(installation); }));
        checkReport(installation);
        unlink(installation.copy().c_str());
        bare.push_back(seconds([&installation] { bareCounterpart(installation); }));
        checkCopy(installation);
    }
    const double ratio = median(diagnostics) / median(bare);
    std::printf("diagnostics run, %zu MB server log: %.1f ms; cp of the log plus the bare "
                "status chain: %.1f ms; ratio: %.2fx\n",
                megabytes, median(diagnostics) * 1000, median(bare) * 1000, ratio);
    return ratio;
}

void comparePeakMemory(const BenchInstallation &installation, const std::string &self,
                       const Plan &plan, bool judgeGoal)
{
    std::vector<long> peaks;
    for (const size_t megabytes : {plan.smallPeakMegabytes, plan.largePeakMegabytes}) {
        installation.writeServerLog(megabytes * megabyte);
        unlink(installation.report().c_str());
        const std::string peakFile = installation.report() + ".peak";
        run({self, "--write-report", installation.report(), peakFile});
        checkReport(installation);
        peaks.push_back(std::strtol(BrellinTest::readFile(peakFile).c_str(), nullptr, 10));
        if (peaks.back() <= 0)
            fail("the report writer gave no peak");
    }
    const double difference = (peaks[1] - peaks[0]) / 1024.0;
    std::printf("peak memory of writeDiagnostics: %.1f MB with a %zu MB log, %.1f MB with a "
                "%zu MB log\n",
                peaks[0] / 1024.0, plan.smallPeakMegabytes, peaks[1] / 1024.0,
                plan.largePeakMegabytes);
    std::printf("difference: %.1f MB", difference);
    if (judgeGoal)
        std::printf(" (goal: %.0f MB at most) %s", memoryGoalMegabytes,
                    difference <= memoryGoalMegabytes ? "met" : "MISSED");
    std::printf("\n");
}

void measure(bool checkOnly)
{
    const Plan &plan = checkOnly ? checkPlan : fullPlan;
    const std::string self = Platform::executablePath();
    BenchInstallation installation;
    double ratio = 0;
    for (const size_t megabytes : plan.timedMegabytes)
        ratio = compareWithCopy(installation, megabytes, plan.rounds);
    if (!checkOnly)
        std::printf("ratio with a %zu MB log: %.2fx (goal: %.1fx at most) %s\n",
                    plan.timedMegabytes.back(), ratio, timeGoal,
                    ratio <= timeGoal ? "met" : "MISSED");
    comparePeakMemory(installation, self, plan, !checkOnly);
    if (checkOnly)
        std::printf("checked every report, timed and of the children: the rights and the "
                    "running server through Trenvask, each line of the server log and of the "
                    "status log in place, the end banner; each copy the log's size\n");
}

} // namespace

int main(int argc, char **argv)
{
    // Child mode: one report on the installation that the parent laid out, and the
    // child's peak in kilobytes into the file named last.
    if (argc == 4 && std::string(argv[1]) == "--write-report") {
        const ResultCode report = Brellin::Licensing::writeDiagnostics(argv[2]);
        if (report != ResultOk) {
            std::fprintf(stderr, "bench_diagnostics: the child's writeDiagnostics gave %d\n",
                         report);
            return 1;
        }
        BrellinTest::writeFile(argv[3], std::to_string(peakKilobytes()));
        return 0;
    }

    const bool checkOnly = BrellinBench::takeCheckFlag(argc, argv);
    try {
        // The default agent grants rights to root only; anyone else would measure a
        // report without its status query.
        if (geteuid() != 0)
            fail("must run as root: only a root process is granted the rights the report uses");
        measure(checkOnly);
    } catch (const std::exception &wrong) {
        std::fprintf(stderr, "bench_diagnostics: %s\n", wrong.what());
        return 1;
    }
    return 0;
}
