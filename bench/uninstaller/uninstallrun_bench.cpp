// runUninstall on the shown wizard with a script that writes N lines of about 80 bytes,
// against one setPlainText of the same text on the same pane. Run as root with the
// platform's default authorization agent, which grants a root process its rights, so the
// run takes the path of a root user up to its Finish Up page.
//
// Both sides start from one process state: the wizard built and shown as main builds it,
// in a package folder whose bin/uninstall.sh prints the output, on the Uninstall step just
// shown, the pane without line wrapping (as the run sets it), and the output's bytes in
// memory (the baseline makes its text from them, inside its measured peak and outside its
// measured time; the run reads the same bytes from the script).
//
// - Time: the fastest of the iterations in this process, each one started from that state.
// - Peak memory: each side in a fresh child process of its own (this program in its child
//   mode), so that neither inherits the allocator's state or the one-time allocations that
//   the other left behind: the same set-up, the peak (VmHWM) reset to the present, the
//   operation, and the peak above the present; the median of three children.
// The summary at the end gives the ratios.
//
//   bench_uninstaller [--benchmark_filter=...]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise; must run as root.

#include "Uninstaller/BKSUninstaller.h"

#include "Platform/executablepath.h"
#include "tests/support/testenvironment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char **environ;

namespace {

const int lineCounts[] = {10000, 100000, 200000};
constexpr int memoryRuns = 3;
const char runMode[] = "run";
const char plainTextMode[] = "setPlainText";

class Wizard : public BKSUninstaller
{
public:
    using BKSUninstaller::finishUpButton;
    using BKSUninstaller::textBox;
};

std::string outputText(int lines)
{
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 80);
    char line[96];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, "%-79.79s\n",
                      ("line " + std::to_string(i) +
                       ": removed /Library/Application Support/TheBrellin/FLEXlm/data/file")
                          .c_str());
        text += line;
    }
    return text;
}

// The package folder, whose bin/uninstall.sh prints output.txt.
class Package
{
public:
    Package()
    {
        mkdir(folder.file("bin").c_str(), 0755);
        BrellinTest::writeFile(folder.file("bin/uninstall.sh"),
                               "#!/bin/sh\nexec cat ./output.txt\n", 0755);
    }
    const std::string &path() const { return folder.path(); }
    void writeOutput(int lines) const
    {
        BrellinTest::writeFile(folder.file("output.txt"), outputText(lines));
    }

private:
    BrellinTest::TempDir folder;
};

// The wizard as main brings it up, in the package folder, and the state that every
// measurement starts from.
class Session
{
public:
    explicit Session(const std::string &packageDir)
    {
        char buffer[PATH_MAX];
        previousDirectory = getcwd(buffer, sizeof buffer) ? buffer : "/";
        if (chdir(packageDir.c_str()) != 0)
            std::perror("chdir");
        wizard.setupView();
        wizard.buildUi();
        wizard.show();
        if (!QTest::qWaitForWindowExposed(&wizard))
            std::fprintf(stderr, "the wizard was not exposed\n");
    }
    ~Session()
    {
        if (chdir(previousDirectory.c_str()) != 0)
            std::perror("chdir");
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void prepare()
    {
        wizard.showUninstall();
        wizard.textBox->setLineWrapMode(QTextEdit::NoWrap);
    }

    // The text as the run would show it: Latin-1, without the last line feed.
    static QString paneText(const std::string &bytes)
    {
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()) - 1);
    }

    // False unless the run ended on its Finish Up page.
    bool runUninstall()
    {
        wizard.runUninstall();
        return wizard.finishUpButton->isChecked();
    }

    Wizard wizard;

private:
    std::string previousDirectory;
};

Package *package = nullptr;
Session *session = nullptr;

double secondsSince(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

std::map<int, double> plainTextSeconds;
std::map<int, double> runSeconds;
std::map<int, double> plainTextPeaks;
std::map<int, double> runPeaks;

void keepFastest(std::map<int, double> &figures, int lines, double seconds)
{
    const auto known = figures.find(lines);
    figures[lines] = known == figures.end() ? seconds : std::min(known->second, seconds);
}

void BM_SetPlainText(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string bytes = outputText(lines);
    for (auto _ : state) {
        state.PauseTiming();
        session->prepare();
        const QString text = Session::paneText(bytes);
        state.ResumeTiming();

        const auto begin = std::chrono::steady_clock::now();
        session->wizard.textBox->setPlainText(text);
        keepFastest(plainTextSeconds, lines, secondsSince(begin));
    }
}

void BM_RunUninstall(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    package->writeOutput(lines);
    for (auto _ : state) {
        state.PauseTiming();
        session->prepare();
        state.ResumeTiming();

        const auto begin = std::chrono::steady_clock::now();
        const bool finished = session->runUninstall();
        keepFastest(runSeconds, lines, secondsSince(begin));
        if (!finished) {
            state.SkipWithError("the run did not end on its Finish Up page");
            break;
        }
    }
    state.counters["us_per_line"] = runSeconds[lines] * 1e6 / lines;
    if (plainTextSeconds.count(lines))
        state.counters["x_setPlainText"] = runSeconds[lines] / plainTextSeconds[lines];
}

void registerBenchmarks()
{
    for (int lines : lineCounts) {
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
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKilobytes("VmRSS:");
}

// Child mode: one side's peak above the prepared state, in kilobytes, into peakFile.
int measurePeak(const std::string &mode, int lines, const std::string &packageDir,
                const std::string &peakFile)
{
    Session child(packageDir);
    const std::string bytes = outputText(lines);
    child.prepare();
    const long start = startPeakMeasure();
    if (mode == plainTextMode) {
        const QString text = Session::paneText(bytes);
        child.wizard.textBox->setPlainText(text);
    } else if (!child.runUninstall()) {
        return 1;
    }
    BrellinTest::writeFile(peakFile, std::to_string(statusKilobytes("VmHWM:") - start));
    return 0;
}

int failedChildren = 0;

double childPeakMegabytes(const std::string &mode, int lines)
{
    const std::string peakFile = package->path() + "/peak";
    unlink(peakFile.c_str());
    const std::string self = Platform::executablePath();
    const std::string count = std::to_string(lines);
    const char *const arguments[] = {
        self.c_str(),     "--peak", mode.c_str(), count.c_str(), package->path().c_str(),
        peakFile.c_str(), nullptr};
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, const_cast<char *const *>(arguments),
                    environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the %s child for %d lines failed\n", mode.c_str(), lines);
        ++failedChildren;
        return 0;
    }
    return std::strtol(BrellinTest::readFile(peakFile).c_str(), nullptr, 10) / 1024.0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measurePeaks()
{
    for (int lines : lineCounts) {
        // Only the cases the summary shows: those whose two sides were timed.
        if (!runSeconds.count(lines) || !plainTextSeconds.count(lines))
            continue;
        package->writeOutput(lines);
        std::vector<double> plain;
        std::vector<double> run;
        for (int round = 0; round < memoryRuns; ++round) {
            plain.push_back(childPeakMegabytes(plainTextMode, lines));
            run.push_back(childPeakMegabytes(runMode, lines));
        }
        plainTextPeaks[lines] = median(plain);
        runPeaks[lines] = median(run);
    }
}

void printSummary()
{
    std::printf("\n%8s %12s %14s %8s %12s %10s %10s %8s\n", "lines", "run ms", "setPlainText ms",
                "ratio", "us/line", "run MB", "plain MB", "MB ratio");
    for (int lines : lineCounts) {
        if (!runSeconds.count(lines) || !plainTextSeconds.count(lines))
            continue;
        const double run = runSeconds[lines];
        const double plain = plainTextSeconds[lines];
        const double runMegabytes = runPeaks[lines];
        const double plainMegabytes = plainTextPeaks[lines];
        std::printf("%8d %12.1f %14.1f %8.2f %12.3f %10.1f %10.1f %8.2f\n", lines, run * 1e3,
                    plain * 1e3, run / plain, run * 1e6 / lines, runMegabytes, plainMegabytes,
                    plainMegabytes > 0 ? runMegabytes / plainMegabytes : 0.0);
    }
    if (runSeconds.count(100000) && runSeconds.count(200000)) {
        const double growth = (runSeconds[200000] / 200000) / (runSeconds[100000] / 100000);
        std::printf("time per line, 200 000 against 100 000 lines: %.2fx\n", growth);
    }
}

// Every child would repeat Qt's note on the missing runtime folder.
void quietPlatform(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    // The default agent grants rights to root only; anyone else would measure the
    // authentication failure page.
    if (geteuid() != 0) {
        std::fprintf(stderr, "bench_uninstaller must run as root: only a root process is "
                             "granted the rights that the run uses\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietPlatform);
    QApplication application(argc, argv);
    if (argc == 6 && std::string(argv[1]) == "--peak")
        return measurePeak(argv[2], std::atoi(argv[3]), argv[4], argv[5]);

    benchmark::Initialize(&argc, argv);
    auto folder = std::make_unique<Package>();
    package = folder.get();
    {
        Session shown(package->path());
        session = &shown;
        registerBenchmarks();
        benchmark::RunSpecifiedBenchmarks();
        session = nullptr;
    }
    measurePeaks();
    printSummary();
    package = nullptr;
    folder.reset();
    benchmark::Shutdown();
    if (failedChildren > 0) {
        std::printf("%d memory runs failed: the memory figures do not hold\n", failedChildren);
        return 1;
    }
    return 0;
}
