// runUninstall on the shown wizard with a script that writes N lines of about 80 bytes,
// against one setPlainText of the same text on the same pane (the text made from the
// bytes inside the measured peak, outside the measured time). Times are the fastest of
// the iterations; peak memory is VmHWM, reset before each iteration, above what the
// process held before it. The summary at the end gives the ratios.
//
//   bench_uninstaller [--benchmark_filter=...]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "Uninstaller/BKSUninstaller.h"

#include "tests/support/scriptedagent.h"
#include "tests/support/testenvironment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QTextEdit>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

// Times the wizard's uninstall run against a plain setPlainText() for each of these line counts,
// on one Bench that all cases share. Both benchmark functions take their own clock readings and
// memory peaks, gather them in a Figures and store it by line count in one of two maps.
// printSummary() pairs the maps' entries after the run. The plain case of a size is registered
// before the uninstall case, which reads the plain figures for its ratio. Bench must exist before
// the benchmarks run, and it changes the working directory of the whole process.
const int lineCounts[] = {10000, 100000, 200000};

// Makes textBox reachable from here, so that the baseline writes to the very pane the wizard uses.
class Wizard : public BKSUninstaller
{
public:
    using BKSUninstaller::textBox;
};

// Members are destroyed in reverse order: the wizard goes first, then the package folder, then the
// agent.
struct Bench
{
    BrellinTest::ScriptedAgent agent{BrellinTest::ScriptedAgent::Authenticate, true};
    BrellinTest::TempDir package;
    Wizard wizard;
    std::string previousDirectory;

    Bench()
    {
        char buffer[PATH_MAX];
        previousDirectory = getcwd(buffer, sizeof buffer) ? buffer : "/";
        mkdir(package.file("bin").c_str(), 0755);
        // The script reads output.txt relative to the directory it runs in. With exec, cat
        // replaces the shell instead of running as its child.
        BrellinTest::writeFile(package.file("bin/uninstall.sh"),
                               "#!/bin/sh\nexec cat ./output.txt\n", 0755);
        if (chdir(package.path().c_str()) != 0)
            std::perror("chdir");
        wizard.setupView();
        wizard.buildUi();
        wizard.show();
        // Waits for the window to be on screen, so that its first appearance does not fall into a
        // measurement. A failure is only reported.
        if (!QTest::qWaitForWindowExposed(&wizard))
            std::fprintf(stderr, "the wizard was not exposed\n");
    }
    // The body runs before the members are destroyed, so the process has left the package folder
    // by the time package goes.
    ~Bench()
    {
        if (chdir(previousDirectory.c_str()) != 0)
            std::perror("chdir");
    }
};

// Benchmark functions receive only the State, so they reach the fixture through this pointer. It
// owns nothing; main sets it before the run and clears it before the Bench is destroyed.
Bench *bench = nullptr;

// The fastest of a case's iterations, and the largest peak.
struct Figures
{
    double seconds = 0;
    double peakMegabytes = 0;

    void add(double runSeconds, double runPeakMegabytes)
    {
        // Zero stands for no run yet; a plain minimum would stay at 0 for ever. Runs of 0.30, 0.25
        // and 0.28 s leave 0.25.
        seconds = seconds == 0 ? runSeconds : std::min(seconds, runSeconds);
        peakMegabytes = std::max(peakMegabytes, runPeakMegabytes);
    }
};
std::map<int, Figures> plainTextFigures;
std::map<int, Figures> runFigures;

std::string outputText(int lines)
{
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 80);
    char line[96];
    for (int i = 0; i < lines; ++i) {
        // Pads or cuts to 79 characters and adds the line feed, so each line has exactly 80 bytes,
        // as reserved above: 10000 lines make 800000 bytes.
        std::snprintf(line, sizeof line, "%-79.79s\n",
                      ("line " + std::to_string(i) +
                       ": removed /Library/Application Support/TheBrellin/FLEXlm/data/file")
                          .c_str());
        text += line;
    }
    return text;
}

// Compares the first word of each line with field, which must therefore include the colon, as in
// "VmRSS:". Gives 0 if the field is not found.
long statusKilobytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    long value = 0;
    while (status >> name) {
        if (name == field) {
            status >> value;
            return value;
        }
        status.ignore(INT_MAX, '\n');
    }
    return 0;
}

// Resets the peak to the present and returns the present, in kilobytes.
long startPeakMeasure()
{
    // Hands freed heap memory back to the kernel. Otherwise a run could reuse what an earlier one
    // had freed, and its need would not show above the starting value.
    malloc_trim(0);
    // Writing 5 makes Linux reset VmHWM to the present resident size. The temporary stream is
    // closed at the end of this statement, so the reset is done before VmRSS is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKilobytes("VmRSS:");
}

double peakMegabytesSince(long startKilobytes)
{
    // For example, a start of 51200 kB and a peak of 81920 kB give 30.0 MB.
    return (statusKilobytes("VmHWM:") - startKilobytes) / 1024.0;
}

void BM_SetPlainText(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string bytes = outputText(lines);
    QTextEdit *pane = bench->wizard.textBox;
    // Without wrapping, lines break only at the text's own line feeds, whatever the width of the
    // pane.
    pane->setLineWrapMode(QTextEdit::NoWrap);
    Figures figures;
    for (auto _ : state) {
        state.PauseTiming();
        // The old text must go before the starting value is taken, or its memory would count as
        // already held.
        pane->clear();
        const long start = startPeakMeasure();
        state.ResumeTiming();

        // The text as the run would show it: Latin-1, without the last line feed.
        const QString text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()) - 1);
        // The library's clock already runs during the conversion above, so its time column
        // includes that; the figures used for the ratios do not.
        const auto begin = std::chrono::steady_clock::now();
        pane->setPlainText(text);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

        state.PauseTiming();
        figures.add(seconds, peakMegabytesSince(start));
        pane->clear();
        state.ResumeTiming();
    }
    plainTextFigures[lines] = figures;
    state.counters["peak_MB"] = figures.peakMegabytes;
}

void BM_RunUninstall(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    // Written once, before the loop: each iteration's script prints the same file, and making the
    // text costs no measured time.
    BrellinTest::writeFile(bench->package.file("output.txt"), outputText(lines));
    Figures figures;
    for (auto _ : state) {
        state.PauseTiming();
        // Called before every run, ahead of both the starting value and the clock, so that its
        // cost is in neither.
        bench->wizard.showUninstall();
        const long start = startPeakMeasure();
        state.ResumeTiming();

        const auto begin = std::chrono::steady_clock::now();
        // The clock stops when this call returns; work left to a later turn of the event loop
        // would not be counted.
        bench->wizard.runUninstall();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

        state.PauseTiming();
        figures.add(seconds, peakMegabytesSince(start));
        state.ResumeTiming();
    }
    runFigures[lines] = figures;
    state.counters["peak_MB"] = figures.peakMegabytes;
    state.counters["us_per_line"] = figures.seconds * 1e6 / lines;
    // The check comes first because operator[] would add an empty entry and the division would be
    // by 0. If a filter left out SetPlainText, the counter is simply missing.
    if (plainTextFigures.count(lines))
        state.counters["x_setPlainText"] = figures.seconds / plainTextFigures[lines].seconds;
}

void registerBenchmarks()
{
    for (int lines : lineCounts) {
        // Registration order is run order, so the plain figures are there when RunUninstall of the
        // same size looks for them. The fixed iteration count keeps the library from choosing its
        // own.
        benchmark::RegisterBenchmark("SetPlainText", BM_SetPlainText)
            ->Arg(lines)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark("RunUninstall", BM_RunUninstall)
            ->Arg(lines)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
}

void printSummary()
{
    std::printf("\n%8s %12s %14s %8s %12s %10s %10s %8s\n", "lines", "run ms", "setPlainText ms",
                "ratio", "us/line", "run MB", "plain MB", "MB ratio");
    for (int lines : lineCounts) {
        // Sizes for which a filter left out either side get no row.
        if (!runFigures.count(lines) || !plainTextFigures.count(lines))
            continue;
        const Figures &run = runFigures[lines];
        const Figures &plain = plainTextFigures[lines];
        std::printf("%8d %12.1f %14.1f %8.2f %12.3f %10.1f %10.1f %8.2f\n", lines,
                    run.seconds * 1e3, plain.seconds * 1e3, run.seconds / plain.seconds,
                    run.seconds * 1e6 / lines, run.peakMegabytes, plain.peakMegabytes,
                    plain.peakMegabytes > 0 ? run.peakMegabytes / plain.peakMegabytes : 0.0);
    }
    if (runFigures.count(100000) && runFigures.count(200000)) {
        // Near 1.00x the time grows in step with the lines; quadratic growth would give 2.00x.
        // With 1.0 s for 200000 lines and 0.4 s for 100000 it is 5 µs over 4 µs, 1.25x. Both sizes
        // must stay in lineCounts for this line to appear.
        const double growth =
            (runFigures[200000].seconds / 200000) / (runFigures[100000].seconds / 100000);
        std::printf("time per line, 200 000 against 100 000 lines: %.2fx\n", growth);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, whose constructor picks the platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Bench holds a widget, so it can be built only once QApplication exists.
    auto state = std::make_unique<Bench>();
    bench = state.get();
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    bench = nullptr;
    // Destroys the wizard while QApplication is still alive and returns to the former working
    // directory.
    state.reset();
    benchmark::Shutdown();
    return 0;
}
