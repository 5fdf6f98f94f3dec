/*
 * Tests the worker thread behind the window's tasks without any window. A task number goes into
 * startTask, the run leaves its outcome in result, and one of two completion signals is emitted:
 * one for the status task, the other for all the remaining numbers tried here. The tests use
 * wait() instead of an event loop, so the signals are counted directly in the worker. The last
 * test shows that a second start blocks until the active run has ended.
 */
#include "ServerUtility/BrTaskThread.h"

#include "tests/support/siminstallation.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using BrellinTest::ScopedEnv;
using BrellinTest::SimInstallation;
using BrellinTest::TempDir;

// Counts the two counted as they are emitted, in the worker thread.
struct SignalCounter
{
    explicit SignalCounter(BrTaskThread &thread)
    {
        // Connected without a context object, the lambda runs in the thread that emits. It holds
        // pointers to this counter and the thread, so both must outlive the run; the tests wait
        // for the thread before leaving.
        QObject::connect(&thread, &BrTaskThread::taskCompleted, [this, &thread] {
            // The result is stored before the count goes up, so whoever sees the new count also
            // finds a result already recorded.
            resultAtSignal = thread.result;
            ++tasks;
        });
        QObject::connect(&thread, &BrTaskThread::statusTaskCompleted, [this, &thread] {
            resultAtSignal = thread.result;
            ++statuses;
        });
    }
    // The worker writes these while the test thread reads them, hence the atomics.
    std::atomic<int> tasks{0};
    std::atomic<int> statuses{0};
    std::atomic<int> resultAtSignal{0};
};

TEST(BrTaskThreadTest, BeforeAnyRun)
{
    BrTaskThread thread;
    EXPECT_EQ(thread.result, ResultOk);
    EXPECT_EQ(thread.task, 0);
    EXPECT_TRUE(thread.reportPath.empty());
    EXPECT_FALSE(thread.isRunning());
}

struct TaskCase
{
    const char *name;
    int task;
    int result;
    // True if the run must emit statusTaskCompleted, false if it must emit taskCompleted; the
    // other signal must then stay silent.
    bool statusSignal;
};

class BrTaskThreadTable : public testing::TestWithParam<TaskCase>
{
};

// Without an installation every operation fails at once, so each run is short.
TEST_P(BrTaskThreadTable, OneRunOneSignal)
{
    const TaskCase &row = GetParam();
    TempDir root;
    ScopedEnv systemRoot("BRELLIN_SYSTEM_ROOT", root.path());
    BrTaskThread thread;
    // Set before the start because the diagnostics row succeeds only if its report can be written.
    thread.reportPath = root.file("report.log");
    SignalCounter counted(thread);

    thread.startTask(row.task);
    // wait() gives false after 60 seconds, so a stuck task fails the test instead of hanging it.
    // Once it succeeds, the counts are final.
    ASSERT_TRUE(thread.wait(QDeadlineTimer(60000)));

    EXPECT_EQ(thread.task, row.task);
    EXPECT_EQ(thread.result, row.result);
    EXPECT_EQ(counted.statuses.load(), row.statusSignal ? 1 : 0);
    EXPECT_EQ(counted.tasks.load(), row.statusSignal ? 0 : 1);
}

// Numbers without an operation, such as 0, 5 or -1, still end with ResultOk and emit
// taskCompleted, so a caller waiting for a signal is not left hanging. Only diagnostics succeeds
// as a real task without an installation.
INSTANTIATE_TEST_SUITE_P(Tasks, BrTaskThreadTable,
                         testing::Values(TaskCase{"none", 0, ResultOk, false},
                                         TaskCase{"one", 1, ResultOk, false},
                                         TaskCase{"start", 2, ResultServerNotInstalled, false},
                                         TaskCase{"stop", 3, ResultServerNotInstalled, false},
                                         TaskCase{"reread", 4, ResultServerNotInstalled, false},
                                         TaskCase{"five", 5, ResultOk, false},
                                         TaskCase{"statusLog", 6, ResultServerNotInstalled, true},
                                         TaskCase{"diagnostics", 7, ResultOk, false},
                                         TaskCase{"eight", 8, ResultOk, false},
                                         TaskCase{"negative", -1, ResultOk, false}),
                         [](const testing::TestParamInfo<TaskCase> &info) {
                             // The name becomes part of the test name, where GoogleTest accepts no
                             // minus sign; hence \"negative\" for -1.
                             return std::string(info.param.name);
                         });

TEST(BrTaskThreadTest, DiagnosticsTaskWritesToReportPath)
{
    TempDir root;
    ScopedEnv systemRoot("BRELLIN_SYSTEM_ROOT", root.path());
    BrTaskThread thread;
    thread.reportPath = root.file("report.log");
    thread.startTask(BrTaskThread::TaskDiagnostics);
    ASSERT_TRUE(thread.wait(QDeadlineTimer(60000)));
    EXPECT_EQ(thread.result, ResultOk);
    EXPECT_NE(BrellinTest::readFile(thread.reportPath).find("File Name : " + thread.reportPath),
              std::string::npos);

    // The same thread object runs again, now with a folder that does not exist. The task does not
    // create it, and the new failure replaces the earlier ResultOk.
    thread.reportPath = root.file("missing/report.log");
    thread.startTask(BrTaskThread::TaskDiagnostics);
    ASSERT_TRUE(thread.wait(QDeadlineTimer(60000)));
    EXPECT_EQ(thread.result, ResultDestinationWriteFailed);
}

// The status task's lmutil waits at a gate that only this test opens, so the first run
// is still active when the second start is asked for.
TEST(BrTaskThreadTest, SecondStartWaitsForTheActiveRun)
{
    SimInstallation sim(SimInstallation::Running);
    TempDir gateFolder;
    const std::string gate = gateFolder.file("gate");
    // Opening a named pipe blocks until the other end is opened too, which holds the task without
    // relying on sleeps.
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    // The replacement script waits for one line and then exits with 1, so the first run is sure to
    // fail once it is released.
    BrellinTest::writeFile(sim.serverDir() + "/lmutil",
                           "#!/bin/sh\nread line < '" + gate + "'\nexit 1\n", 0755);
    BrTaskThread thread;
    SignalCounter counted(thread);

    thread.startTask(BrTaskThread::TaskStatusLog);
    ASSERT_TRUE(thread.isRunning());
    // Opening the gate for writing blocks until lmutil has opened it for reading.
    std::thread opener([&gate] {
        const int fd = open(gate.c_str(), O_WRONLY);
        if (fd >= 0) {
            (void)!write(fd, "go\n", 3);
            close(fd);
        }
    });
    EXPECT_EQ(counted.statuses.load(), 0);
    thread.startTask(0);
    // startTask returned only after the first run had emitted its signal and ended.
    EXPECT_EQ(counted.statuses.load(), 1);
    EXPECT_EQ(counted.resultAtSignal.load(), ResultServerCommandFailed);
    // The number belongs to the second run, which did not take over until the first was done.
    EXPECT_EQ(thread.task, 0);
    ASSERT_TRUE(thread.wait(QDeadlineTimer(60000)));
    // A std::thread must be joined before it is destroyed, or the program terminates.
    opener.join();

    EXPECT_EQ(counted.statuses.load(), 1);
    EXPECT_EQ(counted.tasks.load(), 1);
    // The first run failed; the second starts again from ResultOk.
    EXPECT_EQ(thread.result, ResultOk);
}

} // namespace
