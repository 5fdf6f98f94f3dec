// A stray key, a Quit or a close while a diagnostics run or a server task holds the
// window, under the application's event loop as the programs run it: the task goes on to
// its end and shows its outcome with the window still up, and only a Quit or a close ends
// the program then.

#include "tests/ServerUtility/windowprobe.h"

#include "ServerUtility/diagnosticsstart.h"
#include "tests/support/scriptedagent.h"
#include "tests/support/siminstallation.h"
#include "tests/support/standingate.h"
#include "tests/support/eventloop.h"
#include "tests/support/testenvironment.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <memory>
#include <ostream>
#include <string>

namespace ServerUtilityTest {
namespace {

using BrellinTest::runEventLoop;
using BrellinTest::ScopedEnv;
using BrellinTest::ScriptedAgent;
using BrellinTest::SimInstallation;
using BrellinTest::StandInGate;
using BrellinTest::stillOpen;
using BrellinTest::TempDir;

// The upper limit for one wait, thirty seconds. A wait ends as soon as its condition holds, so the
// full time passes just when a test fails.
constexpr int waitMs = 30000;

// The window's one default button, or null.
QPushButton *defaultButton(const QWidget &window)
{
    // The search also reaches buttons in child dialogs. Comparing window() keeps a dialog's own
    // default button from being taken for the main window's.
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        if (button->window() == &window && button->isDefault())
            return button;
    }
    return nullptr;
}

// The window on a simulated installation, with rights held and its dialogs watched.
class HeldWindowTest : public GuiTest
{
protected:
    // The derived fixture picks the server state, which has to be settled before the window is
    // made and reads it.
    explicit HeldWindowTest(SimInstallation::State state) : sim(state) {}

    // The order of these members matters: the installation, the agent and the watcher exist before
    // makeWindow() runs, and so serve the window's first status query and any dialog it opens.
    SimInstallation sim;
    ScriptedAgent agent{ScriptedAgent::Authenticate, true};
    ModalWatcher watcher;
    std::unique_ptr<WindowProbe> window = makeWindow();

    void TearDown() override
    {
        // The window has to go before the base class cleans up. Left to the member's destructor,
        // it would go after that.
        window.reset();
        GuiTest::TearDown();
    }
};

class DiagnosticsHoldTest : public HeldWindowTest
{
protected:
    DiagnosticsHoldTest() : HeldWindowTest(SimInstallation::Running) {}

    // The directory stands before the variable that uses its path. Both are built after the
    // window, which belongs to the base class, so HOME changes once the window is already up.
    TempDir home;
    ScopedEnv homeVariable{"HOME", home.path()};

    std::string destination() const { return home.file("report.log"); }
    std::string report() const { return BrellinTest::readFile(destination()); }
    // decodeName() turns the file name's bytes into a QString, the counterpart of how Qt encodes
    // names for the file system.
    void expectSaveDialog() { watcher.expectSaveDialog(QFile::decodeName(destination().c_str())); }
};

// The two points at which a run can be held: Collating at the lmutil gate, Reporting at the
// launchctl gate.
enum class Stage { Collating, Reporting };
enum class Act { ReturnTwiceOnNotice, Return, Escape, Quit, Close };

// Keys are sent to the QWindow and not to a widget, so Qt picks the receiver by focus and default
// button as it does for a real key press.
void act(WindowProbe &window, Act what)
{
    switch (what) {
    case Act::ReturnTwiceOnNotice:
        // Nothing to do at this point: the notice's handler has already pressed both keys by the
        // time the run reaches its gate.
        break; // pressed on the notice
    case Act::Return:
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        break;
    case Act::Escape:
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        break;
    case Act::Quit:
        QTest::mouseClick(window.quitButton(), Qt::LeftButton);
        break;
    case Act::Close:
        window.close();
        break;
    }
}

// One row of the table: where the run is held, what the user does meanwhile, and the name the test
// goes by.
struct HoldCase
{
    const char *name;
    Stage stage;
    Act act;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const HoldCase &row, std::ostream *out)
{
    *out << row.name;
}

class StrayInputTest : public DiagnosticsHoldTest, public testing::WithParamInterface<HoldCase>
{
};

// Holds a diagnostics run at one of two gates, performs the act, and checks that the window stays
// up until the run has ended and shown its outcome. In the rows that quit or close, the program
// may end after that and not before.
TEST_P(StrayInputTest, RunEndsAndShowsItsOutcomeFirst)
{
    const HoldCase &row = GetParam();
    // Built after the window, whose first status query would wait at the gate.
    StandInGate collating(sim.serverDir() + "/lmutil");
    StandInGate reporting(sim.root() + "/bin/launchctl");
    // For the later stage the first gate is opened at once, so the run passes lmutil and stops at
    // launchctl. For the earlier stage both stay closed.
    if (row.stage == Stage::Reporting)
        collating.open();
    StandInGate &stage = row.stage == Stage::Collating ? collating : reporting;
    const std::string stageText =
        row.stage == Stage::Collating ? "Collating Data..." : "Running Diagnostics...";
    const bool quits = row.act == Act::Quit || row.act == Act::Close;

    // Three answers are queued in the order the dialogs come: the save dialog, the notice, and the
    // outcome box.
    expectSaveDialog();
    // The lambda holds references to this function's locals. That works because the dialog is
    // answered inside runEventLoop() below, while they are alive.
    watcher.expect([&](QWidget *notice) {
        if (row.act != Act::ReturnTwiceOnNotice) {
            qobject_cast<QMessageBox *>(notice)->button(QMessageBox::Ok)->click();
            return;
        }
        // The second Return lands on the window once the notice is gone.
        QTest::keyClick(notice->windowHandle(), Qt::Key_Return);
        // If the key did not close the notice, the failure is recorded and OK is clicked, so that
        // the run goes on and the test does not hang.
        if (notice->isVisible()) {
            ADD_FAILURE() << "Return left the notice open";
            qobject_cast<QMessageBox *>(notice)->button(QMessageBox::Ok)->click();
        }
        // The notice has just closed, so this key meets the main window. A default button there
        // would be pressed by it, and as Quit is the default at first, that could end the program.
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    });
    watcher.expectMessageBox(QMessageBox::Ok);

    // An ASSERT inside the lambda leaves the lambda and not the test, so the checks after the loop
    // still run when one fails.
    const int result = runEventLoop(*window, [&] {
        ASSERT_TRUE(startDiagnosticsRun(*window));
        // Waits until the gated command has really been called. Acting earlier could hit the
        // window before the chosen stage.
        ASSERT_TRUE(QTest::qWaitFor([&stage] { return stage.reached(); }, waitMs));
        act(*window, row.act);
        // The act has been delivered but must not have hidden the window, nor changed the progress
        // text of the stage.
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->label("progLabel")->isVisible());
        EXPECT_EQ(window->progressText(), stageText);
        // Both gates open, so the run can go on to its end from either stage.
        collating.open();
        reporting.open();
        ASSERT_TRUE(window->waitForTasks(1, waitMs));
    });

    // A Quit or a close during the run ends the loop with 0 afterwards. After a stray key the
    // window is still open when the loop is left, which the other value stands for.
    EXPECT_EQ(result, quits ? 0 : stillOpen);
    ASSERT_EQ(watcher.seen().size(), 3u);
    EXPECT_EQ(watcher.unexpected(), 0);
    // Index 2 is the outcome, after the save dialog at 0 and the notice at 1.
    const SeenDialog &outcome = watcher.seen()[2];
    EXPECT_TRUE(outcome.text.startsWith("Please e-mail the generated diagnostic file to "))
        << outcome.text.toStdString();
    // Even after a Quit or a close the outcome must appear over a visible window.
    EXPECT_TRUE(outcome.mainWindowVisible);
    EXPECT_EQ(window->taskThread.result, ResultOk);
    const std::string text = report();
    // The report starts with a line of 65 equals signs and contains the end banner, so it was
    // written through to the end and not cut off by the act.
    EXPECT_EQ(text.rfind(std::string(65, '=') + "\n", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find(" End Brellin License Diagnostics "), std::string::npos) << text;
    // Once the loop has ended through Quit or a close, the default button no longer matters and is
    // not compared.
    if (!quits) {
        EXPECT_EQ(defaultButton(*window), window->quitButton());
    }
}

// The row names become part of the test names, so a new row needs a unique one made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    DuringTheRun, StrayInputTest,
    testing::Values(HoldCase{"ReturnTwiceOnTheNotice", Stage::Collating, Act::ReturnTwiceOnNotice},
                    HoldCase{"EscapeWhileCollating", Stage::Collating, Act::Escape},
                    HoldCase{"QuitWhileCollating", Stage::Collating, Act::Quit},
                    HoldCase{"EscapeWhileReporting", Stage::Reporting, Act::Escape},
                    HoldCase{"QuitWhileReporting", Stage::Reporting, Act::Quit},
                    HoldCase{"CloseWhileReporting", Stage::Reporting, Act::Close}),
    [](const testing::TestParamInfo<HoldCase> &info) { return std::string(info.param.name); });

TEST_F(DiagnosticsHoldTest, DefaultButtonComesBackAfterTheRun)
{
    // Given up at the save dialog: Quit, the default at first, is the default again.
    QPushButton *quit = window->quitButton();
    ASSERT_EQ(defaultButton(*window), quit);
    // Starts out as the button and not as null, so that the check for null below fails if the
    // handler was not run.
    QPushButton *atDialog = quit;
    watcher.expect([&](QWidget *dialog) {
        atDialog = defaultButton(*window);
        qobject_cast<QDialog *>(dialog)->reject();
    });
    // Rejecting the save dialog makes the start return false, and no task is begun. The default
    // button was taken away before that dialog opened, so it has to be given back on this path
    // too.
    EXPECT_FALSE(startDiagnosticsRun(*window));
    EXPECT_EQ(atDialog, nullptr);
    EXPECT_EQ(defaultButton(*window), quit);

    // A stop makes Start the default; a whole run takes it and gives it back.
    QTest::mouseClick(window->button("stopServer"), Qt::LeftButton);
    // The stop is the first finished task. The count goes on from there, so the wait after the
    // diagnostics run asks for 2.
    ASSERT_TRUE(window->waitForTasks(1, waitMs));
    QPushButton *start = window->button("startServer");
    ASSERT_EQ(defaultButton(*window), start);
    // Both start as the Start button for the same reason as atDialog: null can come from the
    // handlers alone.
    QPushButton *atNotice = start;
    QPushButton *atOutcome = start;
    expectSaveDialog();
    watcher.expect([&](QWidget *notice) {
        atNotice = defaultButton(*window);
        qobject_cast<QMessageBox *>(notice)->button(QMessageBox::Ok)->click();
    });
    watcher.expect([&](QWidget *box) {
        atOutcome = defaultButton(*window);
        qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });
    ASSERT_TRUE(startDiagnosticsRun(*window));
    // The run is under way and the window has no default button, so a stray Return has nothing to
    // press.
    EXPECT_EQ(defaultButton(*window), nullptr);
    ASSERT_TRUE(window->waitForTasks(2, waitMs));
    EXPECT_EQ(atNotice, nullptr);
    EXPECT_EQ(atOutcome, nullptr);
    // Start comes back, not Quit: what is restored is the default from just before the run,
    // whichever button that was.
    EXPECT_EQ(defaultButton(*window), start);
    // The rejected save dialog, the accepted one, the notice and the outcome make four. The stop
    // added none.
    EXPECT_EQ(watcher.seen().size(), 4u);
    EXPECT_EQ(watcher.unexpected(), 0);
}

enum class Task { Start, Stop, Reread };

// What a server task needs of the test: its button, the button it makes the default, the
// stand-in it is held at, and how that stand-in fails it.
struct TaskTraits
{
    // Both buttons are given by object name, the form that WindowProbe::button() takes.
    const char *button;
    const char *nextDefault;
    bool atLmutil; // else at launchctl
    // A line of shell script that tests the command's first argument, so other subcommands, such
    // as the status query's list, get past it.
    const char *failure;
};

// The failures differ in kind. For a load or an unload launchctl exits with 0, so the exit code
// alone does not show that something went wrong. For a reread lmutil exits with 1.
TaskTraits traitsOf(Task task)
{
    switch (task) {
    case Task::Start:
        return {"startServer", "stopServer", false, "[ \"$1\" = load ] && exit 0"};
    case Task::Stop:
        return {"stopServer", "startServer", false, "[ \"$1\" = unload ] && exit 0"};
    case Task::Reread:
        break;
    }
    // A reread leaves the server running, so its own button becomes the default. A start and a
    // stop pass the default to each other.
    return {"reread", "reread", true, "[ \"$1\" = lmreread ] && exit 1"};
}

// One row: the task, whether its command is made to fail, and the act performed while it is held.
struct ServerHoldCase
{
    const char *name;
    Task task;
    bool fails;
    Act act;
};

void PrintTo(const ServerHoldCase &row, std::ostream *out)
{
    *out << row.name;
}

class ServerTaskHoldTest : public HeldWindowTest, public testing::WithParamInterface<ServerHoldCase>
{
protected:
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() can be used
    // here. A start needs a stopped server, a stop or a reread a running one.
    ServerTaskHoldTest()
        : HeldWindowTest(GetParam().task == Task::Start ? SimInstallation::Stopped
                                                        : SimInstallation::Running)
    {
    }
};

// Holds a start, stop or reread at its gate while the act happens. The task must still finish,
// show an error dialog if it failed, and let the window go afterwards.
TEST_P(ServerTaskHoldTest, TaskEndsAndShowsItsOutcomeFirst)
{
    const ServerHoldCase &row = GetParam();
    const TaskTraits task = traitsOf(row.task);
    // Built after the window, whose first status query would wait at the gate.
    StandInGate gate(task.atLmutil ? sim.serverDir() + "/lmutil" : sim.root() + "/bin/launchctl",
                     row.fails ? task.failure : "");
    const bool closes = row.act == Act::Quit || row.act == Act::Close;
    // Begins as false and is set by the dialog's handler, so a dialog that did not appear fails
    // the last check.
    bool windowUpAfterDialog = false;
    // A row that succeeds queues no handler, so a dialog that does appear there is closed and
    // counted as unexpected.
    if (row.fails) {
        watcher.expect([&](QWidget *dialog) {
            // The error dialog's own Escape is not held.
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
            // Escape should have closed the dialog. If not, the failure is recorded and the dialog
            // rejected, so that the test can end.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "Escape left the error dialog open";
                qobject_cast<QDialog *>(dialog)->reject();
            }
            // Read as soon as the dialog is closed. Even when a Quit or a close was asked for
            // during the task, the window has to be up at this moment.
            windowUpAfterDialog = window->isVisible();
        });
    }

    const int result = runEventLoop(*window, [&] {
        QTest::mouseClick(window->button(task.button), Qt::LeftButton);
        // The click returns before the task's command has run. Waiting for the gate places the act
        // in the middle of the task.
        ASSERT_TRUE(QTest::qWaitFor([&gate] { return gate.reached(); }, waitMs));
        act(*window, row.act);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->label("progLabel")->isVisible());
        // The default moves when the task begins, not when it ends: with a start still held at its
        // gate, Stop is the default already.
        EXPECT_EQ(defaultButton(*window), window->button(task.nextDefault));
        gate.open();
        ASSERT_TRUE(window->waitForTasks(1, waitMs));
        // A Quit or a close made during the task takes effect now that it has ended. After Return
        // or Escape the window stays.
        EXPECT_EQ(window->isVisible(), !closes);
        if (window->isVisible()) {
            EXPECT_EQ(defaultButton(*window), window->button(task.nextDefault));
            // Released: Escape dismisses the window again, and so ends the program.
            QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
            EXPECT_FALSE(window->isVisible());
        }
    });

    // Every row ends with 0: either the held Quit or close has ended the program, or the last
    // Escape above has.
    EXPECT_EQ(result, 0);
    // The act has no influence on the result. A failing row reports the failed command even if the
    // window was told to close meanwhile.
    EXPECT_EQ(window->taskThread.result, row.fails ? ResultServerCommandFailed : ResultOk);
    EXPECT_EQ(watcher.unexpected(), 0);
    if (!row.fails) {
        // A task that succeeds shows no dialog.
        EXPECT_TRUE(watcher.seen().empty());
        return;
    }
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].kind, "BrErrorMsg");
    // The error dialog came up while the main window was still on screen, so the wish to close did
    // not overtake the outcome.
    EXPECT_TRUE(watcher.seen()[0].mainWindowVisible);
    EXPECT_TRUE(windowUpAfterDialog);
}

// Rows that fail expect one error dialog, the others none. The names follow the same rule as in
// the table above: unique, letters and digits.
INSTANTIATE_TEST_SUITE_P(
    DuringTheTask, ServerTaskHoldTest,
    testing::Values(ServerHoldCase{"EscapeWhileAStartFails", Task::Start, true, Act::Escape},
                    ServerHoldCase{"CloseWhileAStartFails", Task::Start, true, Act::Close},
                    ServerHoldCase{"QuitWhileAStartFails", Task::Start, true, Act::Quit},
                    ServerHoldCase{"ReturnWhileStarting", Task::Start, false, Act::Return},
                    ServerHoldCase{"QuitWhileStopping", Task::Stop, false, Act::Quit},
                    ServerHoldCase{"EscapeWhileRereading", Task::Reread, false, Act::Escape},
                    ServerHoldCase{"CloseWhileARereadFails", Task::Reread, true, Act::Close}),
    [](const testing::TestParamInfo<ServerHoldCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
} // namespace ServerUtilityTest
