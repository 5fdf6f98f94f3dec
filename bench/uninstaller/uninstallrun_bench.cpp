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
// Every run is checked, in this process and in the children: when the run checks its
// Finish Up step, the pane holds every line of the script's output in order, one
// paragraph each (that check's own time is left out of the figure); afterwards the pane
// reads "The software was successfully uninstalled" and the title is still "Uninstall".
// setPlainText must leave the same lines in the pane. A wrong run is reported and the
// program ends with 1.
//
//   bench_uninstaller [--check] [--benchmark_filter=...]
//                  --check: one small output, two iterations a side and one child each
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise; must run as root.

#include "Uninstaller/BKSUninstaller.h"

#include "Platform/executablepath.h"

#include "bench/support/checkmode.h"
#include "tests/support/testenvironment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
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

// The line counts, the iterations of each timed side, and the children of each peak.
struct Plan
{
    std::vector<int> lineCounts;
    int iterations;
    int memoryRuns;
};
const Plan fullPlan{{10000, 100000, 200000}, 5, 3};
const Plan checkPlan{{2000}, 2, 1};
const Plan *plan = &fullPlan;

const char runMode[] = "run";
const char plainTextMode[] = "setPlainText";
const char finishUpText[] = "The software was successfully uninstalled";

class Wizard : public BKSUninstaller
{
public:
    using BKSUninstaller::finishUpButton;
    using BKSUninstaller::textBox;
    using BKSUninstaller::titleLabel;
};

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

// Empty when document holds the lines of bytes (each ended by a line feed), one block a
// line, as Latin-1 text; else where the two part.
std::string compareWithOutput(const QTextDocument &document, const std::string &bytes)
{
    QTextBlock block = document.begin();
    int line = 0;
    for (size_t at = 0; at < bytes.size(); ++line) {
        const size_t length = bytes.find('\n', at) - at;
        if (!block.isValid())
            return "the pane ends after " + std::to_string(line) + " lines of the output";
        if (block.text() != QLatin1String(bytes.data() + at, qsizetype(length)))
            return "line " + std::to_string(line + 1) + " of the pane reads \"" +
                   block.text().toStdString() + "\"";
        block = block.next();
        at += length + 1;
    }
    if (block.isValid())
        return "the pane holds more paragraphs than the output's " + std::to_string(line) +
               " lines";
    return std::string();
}

// Looks at the pane when the run checks its Finish Up step: by then the whole output is
// in the pane, and the Finish Up page has not yet replaced it. The time the look takes
// is kept, so that the figure can leave it out.
class OutputCheck
{
public:
    OutputCheck(Wizard &wizard, const std::string &bytes)
    {
        QObject::connect(
            wizard.finishUpButton, &QRadioButton::toggled, &context,
            [&wizard, &bytes, this](bool checked) {
                if (!checked)
                    return;
                const auto begin = std::chrono::steady_clock::now();
                looked = true;
                wrong = compareWithOutput(*wizard.textBox->document(), bytes);
                seconds +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            });
    }

    // Empty when the run reached its Finish Up step with the whole output in the pane.
    std::string result() const
    {
        return looked ? wrong : "the run never checked its Finish Up step";
    }
    double lookSeconds() const { return seconds; }

private:
    QObject context; // ends the connection with the check
    bool looked = false;
    std::string wrong;
    double seconds = 0;
};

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

    // Runs it on the output bytes that the script prints; empty when the run ended on
    // its Finish Up page with the whole output seen in the pane on the way, else what was
    // wrong. lookSeconds: the time of looking at the pane, which is no part of the run.
    std::string runUninstall(const std::string &bytes, double &lookSeconds)
    {
        const OutputCheck output(wizard, bytes);
        wizard.runUninstall();
        lookSeconds = output.lookSeconds();
        const QString pane = wizard.textBox->toPlainText();
        if (!wizard.finishUpButton->isChecked() ||
            wizard.titleLabel->text() != QLatin1String("Uninstall"))
            return "the run ended on \"" + wizard.titleLabel->text().toStdString() +
                   "\", whose pane reads \"" + pane.toStdString() + "\"";
        if (!output.result().empty())
            return output.result();
        if (pane != QLatin1String(finishUpText))
            return "the Finish Up page reads \"" + pane.toStdString() + "\"";
        return std::string();
    }

    // Empty when the pane holds the output's lines after setPlainText.
    std::string checkPlainText(const std::string &bytes) const
    {
        return compareWithOutput(*wizard.textBox->document(), bytes);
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
// Timed runs and children that did not end as they should; any voids the figures.
int failedRuns = 0;

void reportWrong(const char *side, int lines, const std::string &wrong)
{
    std::fprintf(stderr, "bench_uninstaller: %s, %d lines: %s\n", side, lines, wrong.c_str());
}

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
        const double seconds = secondsSince(begin);
        state.SetIterationTime(seconds);
        keepFastest(plainTextSeconds, lines, seconds);

        const std::string wrong = session->checkPlainText(bytes);
        if (!wrong.empty()) {
            reportWrong("setPlainText", lines, wrong);
            ++failedRuns;
            state.SkipWithError("setPlainText left the pane otherwise than the output");
            break;
        }
    }
}

void BM_RunUninstall(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string bytes = outputText(lines);
    package->writeOutput(lines);
    for (auto _ : state) {
        state.PauseTiming();
        session->prepare();
        state.ResumeTiming();

        const auto begin = std::chrono::steady_clock::now();
        double lookSeconds = 0;
        const std::string wrong = session->runUninstall(bytes, lookSeconds);
        const double seconds = secondsSince(begin) - lookSeconds;
        state.SetIterationTime(seconds);
        if (!wrong.empty()) {
            reportWrong("runUninstall", lines, wrong);
            ++failedRuns;
            state.SkipWithError("the run did not show the output and its Finish Up page");
            break;
        }
        keepFastest(runSeconds, lines, seconds);
    }
    if (!runSeconds.count(lines))
        return;
    state.counters["us_per_line"] = runSeconds[lines] * 1e6 / lines;
    if (plainTextSeconds.count(lines))
        state.counters["x_setPlainText"] = runSeconds[lines] / plainTextSeconds[lines];
}

void registerBenchmarks()
{
    for (int lines : plan->lineCounts) {
        benchmark::RegisterBenchmark("SetPlainText", BM_SetPlainText)
            ->Arg(lines)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(plan->iterations);
        benchmark::RegisterBenchmark("RunUninstall", BM_RunUninstall)
            ->Arg(lines)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(plan->iterations);
    }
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

// Child mode: one side's peak above the prepared state, in kilobytes, into peakFile.
int measurePeak(const std::string &mode, int lines, const std::string &packageDir,
                const std::string &peakFile)
{
    Session child(packageDir);
    const std::string bytes = outputText(lines);
    child.prepare();
    const long start = startPeakMeasure();
    std::string wrong;
    if (mode == plainTextMode) {
        const QString text = Session::paneText(bytes);
        child.wizard.textBox->setPlainText(text);
    } else {
        double lookSeconds = 0;
        wrong = child.runUninstall(bytes, lookSeconds);
    }
    const long peak = statusKilobytes("VmHWM:") - start;
    if (mode == plainTextMode)
        wrong = child.checkPlainText(bytes);
    if (!wrong.empty()) {
        reportWrong(mode == plainTextMode ? "setPlainText's child" : "runUninstall's child", lines,
                    wrong);
        return 1;
    }
    BrellinTest::writeFile(peakFile, std::to_string(peak));
    return 0;
}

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
        std::fprintf(stderr, "bench_uninstaller: the %s child for %d lines failed\n", mode.c_str(),
                     lines);
        ++failedRuns;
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
    for (int lines : plan->lineCounts) {
        // Only the cases the summary shows: those whose two sides were timed.
        if (!runSeconds.count(lines) || !plainTextSeconds.count(lines))
            continue;
        package->writeOutput(lines);
        std::vector<double> plain;
        std::vector<double> run;
        for (int round = 0; round < plan->memoryRuns; ++round) {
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
    for (int lines : plan->lineCounts) {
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
    const bool checkOnly = BrellinBench::takeCheckFlag(argc, argv);
    if (checkOnly)
        plan = &checkPlan;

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
    if (failedRuns > 0) {
        std::printf("%d runs failed their checks: the figures above do not hold\n", failedRuns);
        return 1;
    }
    if (checkOnly)
        std::printf("checked every run, timed and in a child: the pane held each line of the "
                    "script's output when the run checked its Finish Up step, then read \"%s\" "
                    "under the title \"Uninstall\"; setPlainText left the same lines\n",
                    finishUpText);
    return 0;
}
