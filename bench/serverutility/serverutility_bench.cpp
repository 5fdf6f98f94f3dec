// Two figures of Brellin Server Utility, each measured in one run against its bare
// counterpart, iterations interleaved so that both see the same machine:
//
// - StatusTick: the GUI thread's time for one tick of the status clock (rights query,
//   status query through Trenvask, sudo and launchctl stand-ins, buttons, clock), against
//   a bare posix_spawn of the same sudo-and-launchctl chain read to its end.
// - StartUp: the program's start-up as a process, from its spawn to the end of the event
//   loop at the window's first paint (bench_serverutility_startup: main step for step),
//   against a process that brings up a bare QDialog with three buttons the same way
//   (bench_serverutility_bare). Rights are refused, so no status query is counted.
// - WindowBuild: the same inside this process (construction, buildUi, show, event loop
//   to the first paint) against the bare dialog, without what a process start costs
//   both. For information: it has no goal.
//
// Medians of the iterations; the summary at the end gives the ratios (goal for the first
// two: 1.5 at most).
//
//   bench_serverutility [--benchmark_filter=...]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "quitonfirstpaint.h"

#include "ServerUtility/LicenseUtilityWindow.h"

#include "Core/Base/stringtools.h"
#include "Platform/executablepath.h"

#include "tests/support/scriptedagent.h"
#include "tests/support/siminstallation.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Pair
{
    double measured = 0;
    double bare = 0;
    double ratio() const { return bare > 0 ? measured / bare : 0; }
};
Pair tickFigures;
Pair startUpFigures;
Pair windowBuildFigures;

// Spawns program without arguments, its output and errors to /dev/null, and waits.
double processMilliseconds(const std::string &program)
{
    char *const argv[] = {const_cast<char *>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto begin = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned == 0) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    const double elapsed = millisecondsSince(begin);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s did not start or end cleanly\n", program.c_str());
    return elapsed;
}

// The sudo stand-in running launchctl list, its output read to the end.
void bareStatusChain(const BrellinTest::SimInstallation &sim)
{
    const std::string sudo = sim.path("/usr/bin/sudo");
    const std::string launchctl = sim.path("/bin/launchctl");
    char *const argv[] = {const_cast<char *>(sudo.c_str()), const_cast<char *>(launchctl.c_str()),
                          const_cast<char *>("list"), nullptr};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, sudo.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buffer[4096];
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
    close(fds[0]);
    if (spawned == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void BM_StatusTick(benchmark::State &state)
{
    BrellinTest::SimInstallation sim(BrellinTest::SimInstallation::Running);
    BrellinTest::ScriptedAgent agent(BrellinTest::ScriptedAgent::Authenticate, true);
    LicenseUtilityWindow window;
    window.buildUi();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not exposed\n");

    std::vector<double> ticks;
    std::vector<double> bares;
    for (auto _ : state) {
        auto begin = Clock::now();
        QMetaObject::invokeMethod(&window, "updateServerStatus", Qt::DirectConnection);
        ticks.push_back(millisecondsSince(begin));
        state.SetIterationTime(ticks.back() / 1000);

        begin = Clock::now();
        bareStatusChain(sim);
        bares.push_back(millisecondsSince(begin));
    }
    tickFigures = {median(ticks), median(bares)};
    state.counters["tick_ms"] = tickFigures.measured;
    state.counters["bare_ms"] = tickFigures.bare;
    state.counters["ratio"] = tickFigures.ratio();
}


double timeToFirstPaint(const std::function<std::unique_ptr<QWidget>()> &build)
{
    const auto begin = Clock::now();
    std::unique_ptr<QWidget> window = build();
    QuitOnFirstPaint quitter(window.get());
    window->show();
    QApplication::exec();
    const double elapsed = millisecondsSince(begin);
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return elapsed;
}

std::unique_ptr<QWidget> utilityWindow()
{
    auto window = std::make_unique<LicenseUtilityWindow>();
    window->buildUi();
    return window;
}

std::unique_ptr<QWidget> bareDialog()
{
    auto dialog = std::make_unique<QDialog>();
    auto *row = new QHBoxLayout(dialog.get());
    for (const char *text : {"Start Server", "Reread Licenses", "Stop Server"})
        row->addWidget(new QPushButton(QString::fromLatin1(text), dialog.get()));
    return dialog;
}

void BM_StartUp(benchmark::State &state)
{
    BrellinTest::SimInstallation sim(BrellinTest::SimInstallation::Running);
    const std::string folder = Brellin::dirName(Platform::executablePath());
    const std::string program = folder + "/bench_serverutility_startup";
    const std::string bare = folder + "/bench_serverutility_bare";
    processMilliseconds(program);
    processMilliseconds(bare);

    std::vector<double> programs;
    std::vector<double> bares;
    for (auto _ : state) {
        programs.push_back(processMilliseconds(program));
        state.SetIterationTime(programs.back() / 1000);
        bares.push_back(processMilliseconds(bare));
    }
    startUpFigures = {median(programs), median(bares)};
    state.counters["program_ms"] = startUpFigures.measured;
    state.counters["bare_ms"] = startUpFigures.bare;
    state.counters["ratio"] = startUpFigures.ratio();
}

void BM_WindowBuild(benchmark::State &state)
{
    BrellinTest::SimInstallation sim(BrellinTest::SimInstallation::Running);
    BrellinTest::ScriptedAgent agent(BrellinTest::ScriptedAgent::Cancel);
    // The first window of the process pays for fonts and style; neither side should.
    timeToFirstPaint(utilityWindow);
    timeToFirstPaint(bareDialog);

    std::vector<double> windows;
    std::vector<double> bares;
    for (auto _ : state) {
        windows.push_back(timeToFirstPaint(utilityWindow));
        state.SetIterationTime(windows.back() / 1000);
        bares.push_back(timeToFirstPaint(bareDialog));
    }
    windowBuildFigures = {median(windows), median(bares)};
    state.counters["window_ms"] = windowBuildFigures.measured;
    state.counters["bare_ms"] = windowBuildFigures.bare;
    state.counters["ratio"] = windowBuildFigures.ratio();
}

void summary(const char *name, const Pair &figures, bool goal)
{
    if (figures.bare <= 0)
        return;
    const double ratio = figures.ratio();
    const double bare = figures.bare;
    const double measured = figures.measured;
    std::printf("%-11s %8.3f ms against %8.3f ms bare: %.2fx", name, measured, bare, ratio);
    if (goal)
        std::printf(" (goal: 1.50x at most) %s", ratio <= 1.5 ? "met" : "MISSED");
    std::printf("\n");
}

// The offscreen platform's notes on every window would drown the figures.
void quietPlatform(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg &&
        (message.contains("propagateSizeHints") || message.contains("does not have a handle")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietPlatform);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("StatusTick", BM_StatusTick)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(40);
    benchmark::RegisterBenchmark("StartUp", BM_StartUp)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("WindowBuild", BM_WindowBuild)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(40);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    summary("StatusTick", tickFigures, true);
    summary("StartUp", startUpFigures, true);
    summary("WindowBuild", windowBuildFigures, false);
    return 0;
}
