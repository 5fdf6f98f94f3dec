#include "tests/ServerUtility/windowprobe.h"

#include "Core/Base/settings.h"
#include "Core/File/filetests.h"
#include "Core/Licensing/licensing.h"
#include "ServerUtility/diagnosticsstart.h"
#include "tests/support/scriptedagent.h"
#include "tests/support/siminstallation.h"
#include "tests/support/testenvironment.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

namespace ServerUtilityTest {
namespace {

using BrellinTest::ScopedEnv;
using BrellinTest::ScriptedAgent;
using BrellinTest::SimInstallation;
using BrellinTest::TempDir;
namespace Licensing = Brellin::Licensing;

const char title[] = "Brellin License Diagnostics";
const char notice[] =
    "You will be prompted to authenticate for administrator privileges.\nThis is to ascertain "
    "your privilege level and is required to verify the license server status (if it is "
    "installed). It will have no bearing on the log generation.";

// The helper tool in front of the real one: it notes the start and the end of each of its
// runs and takes a moment over each, so that two runs at once cannot slip by unseen.
class RecordingHelper
{
public:
    RecordingHelper()
    {
        BrellinTest::writeFile(folder.file("Trenvask"),
                               "#!/bin/sh\n"
                               "echo \"start $$\" >>\"$0.log\"\n"
                               "sleep 0.2\n"
                               "'" BRELLIN_BIN_DIR "/Trenvask' \"$@\"\n"
                               "status=$?\n"
                               "echo \"end $$\" >>\"$0.log\"\n"
                               "exit $status\n",
                               0755);
    }

    int runs() const { return count().first; }
    // The runs that started while another was still going.
    int overlapping() const { return count().second; }

private:
    std::pair<int, int> count() const
    {
        std::istringstream events(BrellinTest::readFile(folder.file("Trenvask.log")));
        std::set<std::string> going;
        int started = 0;
        int overlaps = 0;
        std::string event;
        std::string pid;
        while (events >> event >> pid) {
            if (event == "start") {
                ++started;
                overlaps += going.empty() ? 0 : 1;
                going.insert(pid);
            } else {
                going.erase(pid);
            }
        }
        return {started, overlaps};
    }

    TempDir folder;
    HelperFolder lookup{folder.path()};
};

class DiagnosticsRunTest : public GuiTest
{
protected:
    TempDir home;
    ScopedEnv homeVariable{"HOME", home.path()};
    ModalWatcher watcher;

    QString inHome(const std::string &name) const
    {
        // The name is read as UTF-8, so Greek or Japanese file names in the tests reach the dialog
        // unchanged.
        return QString::fromStdString(home.path()) + "/" + QString::fromUtf8(name.c_str());
    }
    // Encodes a path the way Qt names files on disk. The window keeps reportPath in this form, so
    // comparisons and file reads go through here rather than through toStdString alone.
    static std::string bytes(const QString &path) { return QFile::encodeName(path).toStdString(); }

    // A launched run on a running server whose stops fail, with the status clock ticking
    // every 10 ms; Stop is pressed while "Collating Data..." shows when pressStop is set.
    void runBesideClockAndStop(bool pressStop);
};

void DiagnosticsRunTest::runBesideClockAndStop(bool pressStop)
{
    SimInstallation sim(SimInstallation::Running);
    wrapLaunchctl(sim.root(), "[ \"$1\" = unload ] && exit 0");
    ScriptedAgent agent(ScriptedAgent::Authenticate, true);
    auto window = makeWindow();
    RecordingHelper helper;
    window->clock()->setInterval(10);
    sim.clearCalls();

    bool clockAtOutcome = true;
    std::string buttonsAtOutcome;
    watcher.expectSaveDialog(inHome("report.log"));
    watcher.expectMessageBox(QMessageBox::Ok);
    watcher.expect([&](QWidget *box) {
        clockAtOutcome = window->clock()->isActive();
        buttonsAtOutcome = window->serverButtons();
        qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });

    ASSERT_TRUE(startDiagnosticsRun(*window));
    EXPECT_EQ(window->progressText(), "Collating Data...");
    EXPECT_FALSE(window->clock()->isActive());
    EXPECT_EQ(window->serverButtons(), "---");
    if (pressStop) {
        QTest::mouseClick(window->button("stopServer"), Qt::LeftButton);
        EXPECT_EQ(window->progressText(), "Collating Data...");
    }
    ASSERT_TRUE(window->waitForTasks(1));
    // A second completion of the task thread would be queued by now.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(window->tasksFinished(), 1);
    EXPECT_EQ(window->taskThread.task, 7);
    EXPECT_EQ(window->taskThread.result, ResultOk);
    ASSERT_EQ(watcher.seen().size(), 3u);
    EXPECT_EQ(watcher.unexpected(), 0);
    EXPECT_FALSE(clockAtOutcome);
    EXPECT_EQ(buttonsAtOutcome, "---");
    for (const auto &argv : sim.calls("launchctl"))
        EXPECT_NE(argv.at(1), "unload");

    // Afterwards the buttons follow the server again, and a failed stop is reported.
    EXPECT_EQ(window->serverButtons(), "-++");
    EXPECT_TRUE(window->clock()->isActive());
    watcher.expectErrorDialog();
    QTest::mouseClick(window->button("stopServer"), Qt::LeftButton);
    ASSERT_TRUE(window->waitForTasks(2));
    EXPECT_EQ(window->taskThread.result, ResultServerCommandFailed);
    ASSERT_EQ(watcher.seen().size(), 4u);
    EXPECT_TRUE(watcher.seen()[3].text.startsWith(
        "Brellin Server Utility failed to stop the license server."));
    sim.setRunning(false);
    EXPECT_TRUE(QTest::qWaitFor([&window] { return window->serverButtons() == "+--"; }, 10000))
        << window->serverButtons();

    EXPECT_GT(helper.runs(), 0);
    EXPECT_EQ(helper.overlapping(), 0);
}

TEST_F(DiagnosticsRunTest, ProposesTheHostsNameAndCancelGivesUp)
{
    SimInstallation sim;
    ScriptedAgent agent(ScriptedAgent::Authenticate, true);
    auto window = makeWindow();
    sim.clearCalls();

    struct Case
    {
        std::string host;
        std::string proposed;
    };
    std::vector<Case> cases{{"a.b.c", "bld_a_b_c.log"},
                            {"plainhost", "bld_plainhost.log"},
                            {"caf\xe9.lan", "bld_caf\xe9_lan.log"}};
    for (Case &row : cases) {
        ScopedHostName host(row.host);
        if (!host.named()) {
            // Without a namespace of our own only the machine's name can be tried.
            row.host = Licensing::hostName();
            row.proposed = row.host;
            std::replace(row.proposed.begin(), row.proposed.end(), '.', '_');
            row.proposed = "bld_" + row.proposed + ".log";
        }
        ASSERT_EQ(Licensing::hostName(), row.host);
        watcher.expectSaveDialog(QString());
        EXPECT_FALSE(window->invokeBool("generateDiagnosticLog"));
        ASSERT_FALSE(watcher.seen().empty());
        const SeenDialog &dialog = watcher.seen().back();
        EXPECT_EQ(dialog.kind, "QFileDialog");
        EXPECT_EQ(dialog.title, "Save License Diagnostic File To...");
        // The host's bytes are Latin-1 text.
        EXPECT_EQ(dialog.proposedPath,
                  QString::fromStdString(home.path()) + "/" + fromBytes(row.proposed));
        EXPECT_EQ(dialog.nameFilters, QStringList{"Log (*.log)"});
    }
    // Nothing but the save dialogs, and no task.
    EXPECT_EQ(watcher.seen().size(), cases.size());
    EXPECT_EQ(watcher.unexpected(), 0);
    EXPECT_TRUE(window->taskThread.reportPath.empty());
    EXPECT_EQ(window->taskThread.task, 0);
    EXPECT_EQ(window->statusThread.task, 0);
    EXPECT_FALSE(window->label("progLabel")->isVisible());
    EXPECT_TRUE(sim.calls().empty());
}

TEST_F(DiagnosticsRunTest, UnwritableDestinationAsksAgain)
{
    SimInstallation sim;
    ScriptedAgent agent(ScriptedAgent::Authenticate, true);
    auto window = makeWindow();
    // A regular file takes the place of the folder, so plain/report.log cannot be created by any
    // user. Removing permissions instead would not stop a test run as root.
    BrellinTest::writeFile(home.file("plain"), "a file, not a folder\n");
    const QString destination = inHome("plain/report.log");
    // The four answers form two rounds: choose the path, press Ok to be asked again, choose it
    // again, then press Cancel to end the loop.
    watcher.expectSaveDialog(destination);
    watcher.expectMessageBox(QMessageBox::Ok);
    watcher.expectSaveDialog(destination);
    watcher.expectMessageBox(QMessageBox::Cancel);

    EXPECT_FALSE(window->invokeBool("generateDiagnosticLog"));

    ASSERT_EQ(watcher.seen().size(), 4u);
    EXPECT_EQ(watcher.unexpected(), 0);
    // The second file dialog proves that Ok on the error box leads back to choosing a destination.
    EXPECT_EQ(watcher.seen()[2].kind, "QFileDialog");
    // Boxes sit at the odd positions because each follows its save dialog.
    for (int i : {1, 3}) {
        const SeenDialog &box = watcher.seen()[i];
        EXPECT_EQ(box.kind, "QMessageBox");
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.title, title);
        EXPECT_EQ(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_TRUE(box.parentless);
        EXPECT_EQ(box.text, "ERROR : Failed to write to location :\n" + destination +
                                "\nPlease ensure you have sufficient permissions to write to\n"
                                "this location, or select a different location to save to.\n");
    }
    // The rejected path stays in reportPath even though no task was started, so a filled
    // reportPath does not mean that a report is being written.
    EXPECT_EQ(window->taskThread.reportPath, bytes(destination));
    EXPECT_EQ(window->taskThread.task, 0);
    EXPECT_EQ(window->statusThread.task, 0);
}

TEST_F(DiagnosticsRunTest, InstalledServerIsCollatedFirst)
{
    SimInstallation sim(SimInstallation::Running);
    ScriptedAgent agent(ScriptedAgent::Authenticate, true);
    auto window = makeWindow();
    sim.clearCalls();
    const QString destination = inHome("report.log");
    // Filled from inside the outcome box, as the progress row is already hidden once the wait
    // below has returned.
    std::string progressAtOutcome;
    watcher.expectSaveDialog(destination);
    watcher.expectMessageBox(QMessageBox::Ok);
    // This runs while the outcome box is open. It has to click Ok itself, or the modal box would
    // not close and the wait would not finish. It captures locals by reference, so they must live
    // until waitForTasks returns.
    watcher.expect([&](QWidget *box) {
        progressAtOutcome = window->progressText();
        qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });

    // The save dialog and the notice are answered inside this call, which then returns with the
    // status log still being refreshed. The outcome box appears only during the wait.
    EXPECT_TRUE(window->invokeBool("generateDiagnosticLog"));
    EXPECT_EQ(window->progressText(), "Collating Data...");
    EXPECT_TRUE(window->label("progLabel")->isVisible());
    // The flag marks a report that is due once the status log is ready. It is cleared by the time
    // the report has finished.
    EXPECT_TRUE(window->diagnosticsPending);
    // One finished task is enough although both threads run: a status refresh is not counted, as
    // the last test of this group shows.
    ASSERT_TRUE(window->waitForTasks(1));

    ASSERT_EQ(watcher.seen().size(), 3u);
    const SeenDialog &asked = watcher.seen()[1];
    EXPECT_EQ(asked.icon, QMessageBox::Information);
    EXPECT_EQ(asked.title, title);
    EXPECT_EQ(asked.text, notice);
    EXPECT_TRUE(asked.parentless);
    const SeenDialog &outcome = watcher.seen()[2];
    EXPECT_EQ(outcome.icon, QMessageBox::Information);
    EXPECT_EQ(outcome.title, title);
    EXPECT_EQ(outcome.buttons, QMessageBox::Ok);
    EXPECT_EQ(outcome.text, QString("Please e-mail the generated diagnostic file to ") +
                                Brellin::Settings::supportAddress +
                                "\nwith a detailed description of the issue you are "
                                "experiencing.");
    EXPECT_EQ(progressAtOutcome, "Running Diagnostics...");
    EXPECT_FALSE(window->label("progLabel")->isVisible());
    EXPECT_FALSE(window->diagnosticsPending);
    EXPECT_EQ(window->statusThread.task, 6);
    EXPECT_EQ(window->taskThread.task, 7);
    EXPECT_EQ(window->taskThread.result, ResultOk);

    // lmutil wrote the status log before the report asked for the server's state.
    const auto calls = sim.calls();
    // Gives the position of a tool's first call, or end() if it was not called. The iterators
    // point into the local copy of the calls, so comparing two of them compares the order in which
    // the tools ran.
    const auto firstOf = [&calls](const std::string &name) {
        return std::find_if(calls.begin(), calls.end(),
                            [&name](const auto &call) { return call.standIn == name; });
    };
    ASSERT_NE(firstOf("lmutil"), calls.end());
    EXPECT_LT(firstOf("lmutil"), firstOf("sudo"));

    const std::string report = BrellinTest::readFile(bytes(destination));
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // report opens with a line of 65 equals signs.
    EXPECT_EQ(report.rfind(std::string(65, '=') + "\n", 0), 0u) << report.substr(0, 80);
    EXPECT_NE(report.find("File Name : " + bytes(destination) + "\n"), std::string::npos);
    EXPECT_NE(report.find("===================== LmUtil Output"), std::string::npos);
}

TEST_F(DiagnosticsRunTest, WithoutInstallationThereIsNoCollating)
{
    // An empty folder as system root means no server is found there.
    TempDir root;
    ScopedEnv systemRoot("BRELLIN_SYSTEM_ROOT", root.path());
    ScriptedAgent agent(ScriptedAgent::Cancel);
    auto window = makeWindow();
    const QString destination = inHome("report.log");
    watcher.expectSaveDialog(destination);
    watcher.expectMessageBox(QMessageBox::Ok);
    watcher.expectMessageBox(QMessageBox::Ok);

    EXPECT_TRUE(window->invokeBool("generateDiagnosticLog"));
    // With nothing to collate, the report task starts within the call: the text skips "Collating
    // Data..." and diagnosticsPending stays false.
    EXPECT_EQ(window->progressText(), "Running Diagnostics...");
    EXPECT_FALSE(window->diagnosticsPending);
    ASSERT_TRUE(window->waitForTasks(1));

    ASSERT_EQ(watcher.seen().size(), 3u);
    EXPECT_EQ(watcher.unexpected(), 0);
    EXPECT_EQ(window->statusThread.task, 0);
    // The agent is set to Cancel, yet the report succeeds, which agrees with the notice that
    // authentication has no bearing on the log.
    EXPECT_EQ(window->taskThread.result, ResultOk);
    const std::string report = BrellinTest::readFile(bytes(destination));
    EXPECT_NE(report.find("Is Server Installed : NO\n"), std::string::npos);
}

TEST_F(DiagnosticsRunTest, DestinationOutsideLatin1KeepsItsName)
{
    TempDir root;
    ScopedEnv systemRoot("BRELLIN_SYSTEM_ROOT", root.path());
    ScriptedAgent agent(ScriptedAgent::Cancel);
    auto window = makeWindow();
    // These characters do not exist in Latin-1, so a narrowing conversion anywhere along the path
    // would change the file's name.
    const QString destination = inHome("Diagnose-Ωμέγα-日本.log");
    watcher.expectSaveDialog(destination);
    watcher.expectMessageBox(QMessageBox::Ok);
    watcher.expectMessageBox(QMessageBox::Ok);

    EXPECT_TRUE(window->invokeBool("generateDiagnosticLog"));
    ASSERT_TRUE(window->waitForTasks(1));

    EXPECT_EQ(window->taskThread.result, ResultOk);
    EXPECT_EQ(window->taskThread.reportPath, bytes(destination));
    const std::string report = BrellinTest::readFile(bytes(destination));
    EXPECT_NE(report.find("File Name : " + bytes(destination) + "\n"), std::string::npos);
    // Looks for the file that a Latin-1 conversion would have made, where characters it cannot
    // hold are lost, usually to question marks.
    EXPECT_FALSE(Brellin::File::fileExists(destination.toLatin1().toStdString()));

    // A failure names the destination as it was chosen.
    BrellinTest::writeFile(home.file("plain"), "a file, not a folder\n");
    const QString unwritable = inHome("plain/Ωμέγα.log");
    // The first run left three dialogs in the list; this one adds a save dialog and an error box,
    // which makes the box number 4 counted from zero.
    watcher.expectSaveDialog(unwritable);
    watcher.expectMessageBox(QMessageBox::Cancel);
    EXPECT_FALSE(window->invokeBool("generateDiagnosticLog"));
    ASSERT_EQ(watcher.seen().size(), 5u);
    EXPECT_TRUE(watcher.seen()[4].text.contains("\n" + unwritable + "\n"))
        << watcher.seen()[4].text.toStdString();
}

TEST_F(DiagnosticsRunTest, FailedReportOpensTheErrorDialog)
{
    TempDir root;
    ScopedEnv systemRoot("BRELLIN_SYSTEM_ROOT", root.path());
    ScriptedAgent agent(ScriptedAgent::Cancel);
    auto window = makeWindow();
    const QString destination = inHome("missing/Ωμέγα.log");
    // Setting the path by hand and invoking makeDiagnosticsFile skips the destination check in
    // generateDiagnosticLog. The missing folder is therefore noticed only by the task, which
    // reports through the error dialog instead of a message box.
    window->taskThread.reportPath = bytes(destination);
    watcher.expectErrorDialog();

    window->invoke("makeDiagnosticsFile");
    EXPECT_EQ(window->progressText(), "Running Diagnostics...");
    ASSERT_TRUE(window->waitForTasks(1));

    EXPECT_EQ(window->taskThread.result, ResultDestinationWriteFailed);
    ASSERT_EQ(watcher.seen().size(), 1u);
    const SeenDialog &dialog = watcher.seen()[0];
    EXPECT_EQ(dialog.kind, "BrErrorMsg");
    EXPECT_EQ(dialog.title, "Brellin Licensing Error");
    EXPECT_EQ(dialog.helpHeading, "Failed to open file in write mode");
    EXPECT_EQ(dialog.text, "An error occurred while writing the diagnostic file to :\n" +
                               destination +
                               "\nPlease try running the diagnostic utility again, but\nsave "
                               "the file to a different location.");
}

TEST_F(DiagnosticsRunTest, StatusLogRefreshOnItsOwnStartsNothing)
{
    SimInstallation sim(SimInstallation::Running);
    ScriptedAgent agent(ScriptedAgent::Cancel);
    auto window = makeWindow();
    // Any log already present is removed, so its existence at the end proves that this refresh
    // wrote it.
    std::filesystem::remove(Licensing::statusLogPath());

    window->invoke("refreshLmUtilStatusLog");
    EXPECT_FALSE(window->label("progLabel")->isVisible());
    ASSERT_TRUE(window->statusThread.wait(QDeadlineTimer(60000)));
    // Waiting on the thread does not run the event loop. What the thread queued for the window is
    // delivered here, so a report wrongly started by the finished refresh would show in the checks
    // below.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(window->statusThread.result, ResultOk);
    EXPECT_TRUE(Brellin::File::fileExists(Licensing::statusLogPath()));
    EXPECT_EQ(window->taskThread.task, 0);
    EXPECT_FALSE(window->taskThread.isRunning());
    EXPECT_EQ(window->tasksFinished(), 0);
    EXPECT_TRUE(watcher.seen().empty());
}

TEST_F(DiagnosticsRunTest, StatusClockWaitsForTheRun)
{
    runBesideClockAndStop(false);
}

TEST_F(DiagnosticsRunTest, ServerButtonsWaitForTheRun)
{
    runBesideClockAndStop(true);
}

TEST_F(DiagnosticsRunTest, GivingUpReleasesTheControls)
{
    SimInstallation sim(SimInstallation::Running);
    ScriptedAgent agent(ScriptedAgent::Authenticate, true);
    auto window = makeWindow();
    bool clockAtDialog = true;
    watcher.expect([&](QWidget *dialog) {
        clockAtDialog = window->clock()->isActive();
        qobject_cast<QDialog *>(dialog)->reject();
    });

    EXPECT_FALSE(startDiagnosticsRun(*window));
    EXPECT_FALSE(clockAtDialog);
    EXPECT_TRUE(window->clock()->isActive());
    EXPECT_EQ(window->serverButtons(), "-++");
    EXPECT_TRUE(window->button("authenticate")->isEnabled());
    EXPECT_EQ(watcher.seen().size(), 1u);
}

TEST_F(DiagnosticsRunTest, AuthenticateWaitsForTheRun)
{
    SimInstallation sim(SimInstallation::Running);
    ScriptedAgent agent(ScriptedAgent::Cancel);
    auto window = makeWindow();
    RecordingHelper helper;
    watcher.expectSaveDialog(inHome("report.log"));
    watcher.expectMessageBox(QMessageBox::Ok);
    watcher.expectMessageBox(QMessageBox::Ok);

    ASSERT_TRUE(startDiagnosticsRun(*window));
    ASSERT_EQ(window->progressText(), "Collating Data...");
    ASSERT_TRUE(window->button("authenticate")->isVisible());
    agent.setDialogAnswer(ScriptedAgent::Authenticate);
    const int dialogs = agent.dialogsShown();
    QTest::mouseClick(window->button("authenticate"), Qt::LeftButton);
    EXPECT_EQ(agent.dialogsShown(), dialogs);
    EXPECT_EQ(window->serverButtons(), "---");
    ASSERT_TRUE(window->waitForTasks(1));
    EXPECT_EQ(watcher.seen().size(), 3u);
    EXPECT_EQ(helper.runs(), 0);

    // The run over, Authenticate asks again.
    QTest::mouseClick(window->button("authenticate"), Qt::LeftButton);
    EXPECT_EQ(agent.dialogsShown(), dialogs + 1);
    EXPECT_EQ(window->serverButtons(), "-++");
    EXPECT_FALSE(window->button("authenticate")->isVisible());
}

} // namespace
} // namespace ServerUtilityTest
