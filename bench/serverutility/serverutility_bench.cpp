// Three figures of Brellin Server Utility on a simulated installation with the server
// running, run as root with the platform's default authorization agent, which grants a
// root process its rights: every figure takes the path of a root user and includes the
// status query through Trenvask. Each is measured against a bare counterpart in the same
// run, iterations interleaved so that both see the same machine:
//
// - StatusTick: the GUI thread's time for one tick of the status clock (rights query,
//   status query through Trenvask and the sudo and launchctl stand-ins, buttons, clock),
//   against one bare spawn of the same sudo-and-launchctl chain read to its end. The
//   server's job is loaded or unloaded before each tick, so that only a tick whose query
//   succeeded leaves the buttons as the server is; each tick is checked.
// - StartUp: the program's start-up as a process, from its spawn to the end of the event
//   loop at the window's first paint (bench_serverutility_startup: main step for step,
//   rights request and status query included), against a process that brings up a bare
//   QDialog with three buttons the same way plus one bare spawn of that chain
//   (bench_serverutility_bare).
// - WindowBuild: the same inside this process (construction, buildUi with its status
//   query, show, event loop to the first paint) against the bare dialog plus the bare
//   chain, without what a process start costs both. For information: it has no goal.
//
// Medians of the iterations; the summary at the end gives the ratios and the goals
// (StatusTick 1.5x at most, StartUp 1.3x at most).
//
// Every run is checked: each tick must leave the buttons as the server is and the status
// clock running again, each window and each start-up probe must come up in the state of
// a running server, and each bare chain must end with status 0. A wrong run is reported
// and the program ends with 1.
//
//   bench_serverutility [--check] [--benchmark_filter=...]
//                  --check: a few iterations of each, every one checked, no goal judged
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise; must run as root.

#include "quitonfirstpaint.h"

#include "ServerUtility/LicenseUtilityWindow.h"

#include "Core/Base/stringtools.h"
#include "Core/Licensing/servercontrol.h"
#include "Platform/executablepath.h"

#include "bench/support/barestatuschain.h"
#include "bench/support/checkmode.h"
#include "bench/support/waitstatus.h"
#include "tests/support/siminstallation.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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
#include <utility>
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
// Runs that did not end as they should and failed checks; any of them voids the figures.
int failedRuns = 0;

void reportWrong(const std::string &what)
{
    std::fprintf(stderr, "bench_serverutility: %s\n", what.c_str());
    ++failedRuns;
}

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
    int status = -1;
    if (spawned == 0) {
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                status = -1;
                break;
            }
        }
    }
    const double elapsed = millisecondsSince(begin);
    if (spawned != 0)
        reportWrong(program + " could not be started");
    else if (!BrellinBench::endedWell(status))
        reportWrong(program + " " + BrellinBench::howItEnded(status));
    return elapsed;
}

// A failed bare chain would make every ratio look better than it is.
void bareStatusChain()
{
    if (!BrellinBench::runBareStatusChain())
        reportWrong("the bare sudo-and-launchctl chain failed");
}

// The measured paths must make a successful status query that finds the server running;
// a query that fails would show a modal warning box and never reach the first paint. A
// benchmark that cannot take the measured path has no figures: that is a failed run.
bool serverListedAsRunning(benchmark::State &state, const char *name)
{
    bool running = false;
    const ResultCode result = Brellin::Licensing::serverStatus(running);
    if (result == ResultOk && running)
        return true;
    reportWrong(std::string(name) + ": the status query on the simulated installation " +
                (result == ResultOk ? std::string("does not find the server running")
                                    : "gives " + Brellin::toString(result) + " (" +
                                          Brellin::Licensing::errorText(result) + ")"));
    state.SkipWithError("no successful status query on the simulated installation");
    return false;
}

// Start enabled for a stopped server, Stop and Reread for a running one; a disabled button
// has its signals blocked.
bool buttonsFollow(const QWidget &window, bool running)
{
    const std::pair<const char *, bool> enabledButtons[] = {
        {"startServer", !running}, {"stopServer", running}, {"reread", running}};
    for (const auto &[name, enabled] : enabledButtons) {
        const auto *button = window.findChild<QPushButton *>(QString::fromLatin1(name));
        if (!button || button->isEnabled() != enabled || button->signalsBlocked() == enabled)
            return false;
    }
    return true;
}

void BM_StatusTick(benchmark::State &state)
{
    BrellinTest::SimInstallation sim(BrellinTest::SimInstallation::Running);
    if (!serverListedAsRunning(state, "StatusTick"))
        return;
    LicenseUtilityWindow window;
    window.buildUi();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not exposed\n");

    std::vector<double> ticks;
    std::vector<double> bares;
    bool running = true;
    for (auto _ : state) {
        running = !running;
        sim.setRunning(running);
        auto begin = Clock::now();
        QMetaObject::invokeMethod(&window, "updateServerStatus", Qt::DirectConnection);
        ticks.push_back(millisecondsSince(begin));
        state.SetIterationTime(ticks.back() / 1000);
        if (!buttonsFollow(window, running))
            reportWrong("a status tick left the buttons otherwise than the server is");
        const auto *clock = window.findChild<QTimer *>(QStringLiteral("statusClock"));
        if (!clock || !clock->isActive())
            reportWrong("a status tick left the status clock stopped");

        begin = Clock::now();
        bareStatusChain();
        bares.push_back(millisecondsSince(begin));
    }
    tickFigures = {median(ticks), median(bares)};
    state.counters["tick_ms"] = tickFigures.measured;
    state.counters["bare_ms"] = tickFigures.bare;
    state.counters["ratio"] = tickFigures.ratio();
}

// check looks at the window after the time is taken.
double timeToFirstPaint(const std::function<std::unique_ptr<QWidget>()> &build,
                        const std::function<void(const QWidget &)> &check)
{
    const auto begin = Clock::now();
    std::unique_ptr<QWidget> window = build();
    QuitOnFirstPaint quitter(window.get());
    window->show();
    QApplication::exec();
    const double elapsed = millisecondsSince(begin);
    check(*window);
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

void cameUpRunning(const QWidget &window)
{
    if (!buttonsFollow(window, true))
        reportWrong("the window came up otherwise than for a running server");
}

// The bare side's one check, its chain's status, is made as it runs.
void nothingToCheck(const QWidget &) {}

std::unique_ptr<QWidget> bareDialog()
{
    auto dialog = std::make_unique<QDialog>();
    auto *row = new QHBoxLayout(dialog.get());
    for (const char *text : {"Start Server", "Reread Licenses", "Stop Server"})
        row->addWidget(new QPushButton(QString::fromLatin1(text), dialog.get()));
    bareStatusChain();
    return dialog;
}

void BM_StartUp(benchmark::State &state)
{
    BrellinTest::SimInstallation sim(BrellinTest::SimInstallation::Running);
    if (!serverListedAsRunning(state, "StartUp"))
        return;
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
    if (!serverListedAsRunning(state, "WindowBuild"))
        return;
    // The first window of the process pays for fonts and style; neither side should.
    timeToFirstPaint(utilityWindow, cameUpRunning);
    timeToFirstPaint(bareDialog, nothingToCheck);

    std::vector<double> windows;
    std::vector<double> bares;
    for (auto _ : state) {
        windows.push_back(timeToFirstPaint(utilityWindow, cameUpRunning));
        state.SetIterationTime(windows.back() / 1000);
        bares.push_back(timeToFirstPaint(bareDialog, nothingToCheck));
    }
    windowBuildFigures = {median(windows), median(bares)};
    state.counters["window_ms"] = windowBuildFigures.measured;
    state.counters["bare_ms"] = windowBuildFigures.bare;
    state.counters["ratio"] = windowBuildFigures.ratio();
}

bool judgeGoals = true;

// goal: the ratio's upper bound; 0 for a figure without a goal.
void summary(const char *name, const Pair &figures, double goal)
{
    if (figures.bare <= 0)
        return;
    const double ratio = figures.ratio();
    std::printf("%-11s %8.3f ms against %8.3f ms bare: %.2fx", name, figures.measured, figures.bare,
                ratio);
    if (goal > 0 && judgeGoals)
        std::printf(" (goal: %.2fx at most) %s", goal, ratio <= goal ? "met" : "MISSED");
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
    // The default agent grants rights to root only; anyone else would measure the
    // window without its status query.
    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_serverutility must run as root: only a root process is "
                             "granted the rights that start-up and the status clock use\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietPlatform);
    QApplication application(argc, argv);
    const bool checkOnly = BrellinBench::takeCheckFlag(argc, argv);
    judgeGoals = !checkOnly;
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("StatusTick", BM_StatusTick)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(checkOnly ? 6 : 40);
    benchmark::RegisterBenchmark("StartUp", BM_StartUp)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(checkOnly ? 2 : 20);
    benchmark::RegisterBenchmark("WindowBuild", BM_WindowBuild)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(checkOnly ? 3 : 40);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    summary("StatusTick", tickFigures, 1.5);
    summary("StartUp", startUpFigures, 1.3);
    summary("WindowBuild", windowBuildFigures, 0);
    if (failedRuns > 0) {
        std::printf("%d runs failed: the figures above do not hold\n", failedRuns);
        return 1;
    }
    if (checkOnly)
        std::printf("checked every run: each tick left the buttons as the server was and the "
                    "status clock running, each window and start-up probe came up for a running "
                    "server, each bare chain ended with 0\n");
    return 0;
}
