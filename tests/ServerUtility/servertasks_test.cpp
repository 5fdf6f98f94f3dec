/*
 * Follows the start, stop and reread tasks from the button click to the refreshed window. Right
 * after a click the tests check the busy state: progress shown, buttons off and, for a start, the
 * clock stopped. waitForTasks then lets the task finish, after which the result, the buttons and
 * any dialogs are compared. Failures are provoked by altering the simulated installation before
 * the window is built, and each expected dialog needs its handler queued before the click.
 */
#include "tests/ServerUtility/windowprobe.h"

#include "Core/Licensing/licensing.h"
#include "ServerUtility/BrErrorMsg.h"
#include "tests/support/scriptedagent.h"
#include "tests/support/siminstallation.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

namespace ServerUtilityTest {
namespace {

using BrellinTest::ScriptedAgent;
using BrellinTest::SimInstallation;
namespace Licensing = Brellin::Licensing;

// What the window showed while its error dialog was open.
struct WindowAtDialog
{
    std::string buttons;
    // The defaults here are the opposite of what the test expects, so a handler that never ran
    // cannot pass unnoticed.
    bool progressShown = true;
    bool clockActive = false;
};

class ServerTaskTest : public GuiTest
{
protected:
    // Every test in this fixture starts with rights granted; the agent is ready before any window
    // is built.
    ScriptedAgent agent{ScriptedAgent::Authenticate, true};
    ModalWatcher watcher;

    void expectErrorDialogOver(const WindowProbe &window, WindowAtDialog &state)
    {
        // Both captures are references, so the window and the state must still exist when the
        // dialog opens during waitForTasks.
        watcher.expect([&window, &state](QWidget *dialog) {
            state.buttons = window.serverButtons();
            state.progressShown = window.label("progLabel")->isVisible();
            state.clockActive = window.clock()->isActive();
            // The click comes last because it ends the dialog, and the values above must be read
            // while it is still open.
            dialog->findChild<QPushButton *>("errorMsgBoxOk")->click();
        });
    }
};

// The verb is used twice: \"start\" gives \"failed to start the license server\" and later \"how
// to start it manually\". The guide path ends the text on its own line.
std::string failureMessage(const std::string &verb, const std::string &guide)
{
    return "Brellin Server Utility failed to " + verb +
           " the license server.\n\nPlease see the user guide for how to " + verb +
           " it manually.\n" + guide;
}

TEST_F(ServerTaskTest, StartOnAStoppedServer)
{
    SimInstallation sim(SimInstallation::Stopped);
    auto window = makeWindow();
    ASSERT_EQ(window->serverButtons(), "+--");

    window->button("startServer")->click();
    // The default button moves to the opposite action at the click, before the outcome of the task
    // is known.
    EXPECT_TRUE(window->button("stopServer")->isDefault());
    EXPECT_FALSE(window->quitButton()->isDefault());
    EXPECT_EQ(window->label("progLabel")->text(), "Starting Server...");
    EXPECT_TRUE(window->label("progLabel")->isVisible());
    EXPECT_TRUE(window->busyBar()->isVisible());
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy indicator instead of
    // a percentage.
    EXPECT_EQ(window->busyBar()->minimum(), 0);
    EXPECT_EQ(window->busyBar()->maximum(), 0);
    EXPECT_EQ(window->serverButtons(), "---");
    // The clock stands still during the task, so no periodic query runs alongside it.
    EXPECT_FALSE(window->clock()->isActive());

    ASSERT_TRUE(window->waitForTasks(1));
    EXPECT_EQ(window->taskThread.result, ResultOk);
    EXPECT_FALSE(window->label("progLabel")->isVisible());
    EXPECT_FALSE(window->busyBar()->isVisible());
    EXPECT_EQ(window->serverButtons(), "-++");
    EXPECT_TRUE(window->clock()->isActive());
    EXPECT_TRUE(sim.isRunning());
    EXPECT_TRUE(watcher.seen().empty());
}

TEST_F(ServerTaskTest, FailedStartOpensTheErrorDialog)
{
    SimInstallation sim(SimInstallation::Stopped);
    // The load command now reports success without starting anything. The failure can only be
    // noticed by checking the server state afterwards, not from the exit code.
    wrapLaunchctl(sim.root(), "[ \"$1\" = load ] && exit 0");
    auto window = makeWindow();
    WindowAtDialog state;
    // The handler keeps a reference to the probe, so it can be queued only once the window exists.
    expectErrorDialogOver(*window, state);

    window->button("startServer")->click();
    ASSERT_TRUE(window->waitForTasks(1));

    EXPECT_EQ(window->taskThread.result, ResultServerCommandFailed);
    ASSERT_EQ(watcher.seen().size(), 1u);
    const SeenDialog &dialog = watcher.seen()[0];
    EXPECT_EQ(dialog.kind, "BrErrorMsg");
    EXPECT_EQ(dialog.title, "Brellin Licensing Error");
    EXPECT_EQ(dialog.text, fromBytes(failureMessage(
                               "start", sim.path("/usr/local/brellin/FLEXlm/Docs/BKS_5.0.pdf"))));
    EXPECT_EQ(dialog.helpHeading, "Starting, Stopping and Re-reading the License Server Manually");
    EXPECT_TRUE(dialog.helpButtonShown);
    EXPECT_FALSE(dialog.detailsButtonShown);
    // The controls were refreshed, and the clock restarted, before the dialog opened.
    EXPECT_EQ(state.buttons, "+--");
    EXPECT_FALSE(state.progressShown);
    EXPECT_TRUE(state.clockActive);
}

TEST_F(ServerTaskTest, FailedRereadSaysRestart)
{
    SimInstallation sim(SimInstallation::Running);
    // Without lmutil the reread fails, yet the window still finds the server running, as the
    // button check below confirms.
    ASSERT_EQ(unlink((sim.serverDir() + "/lmutil").c_str()), 0);
    auto window = makeWindow();
    ASSERT_EQ(window->serverButtons(), "-++");
    watcher.expectErrorDialog();

    window->button("reread")->click();
    EXPECT_TRUE(window->button("reread")->isDefault());
    EXPECT_EQ(window->label("progLabel")->text(), "Rereading Licenses...");
    EXPECT_EQ(window->serverButtons(), "---");
    ASSERT_TRUE(window->waitForTasks(1));

    EXPECT_EQ(window->taskThread.result, ResultServerNotInstalled);
    ASSERT_EQ(watcher.seen().size(), 1u);
    const SeenDialog &dialog = watcher.seen()[0];
    EXPECT_EQ(dialog.title, "Brellin Licensing Report");
    const std::string guide = sim.path("/usr/local/brellin/FLEXlm/Docs/BKS_5.0.pdf");
    // A failed reread is worded with \"restart\", not \"reread\", and its dialog title says Report
    // where a failed start says Error.
    EXPECT_EQ(dialog.text, fromBytes(failureMessage("restart", guide)));
    EXPECT_EQ(dialog.helpHeading, "The Brellin FLEXlm Server was not found on this machine");
    // The failed reread leaves the server running, so the buttons return to their state before the
    // click.
    EXPECT_EQ(window->serverButtons(), "-++");
}

TEST_F(ServerTaskTest, FailedStopWithoutTheErrorDialogShowsAWarning)
{
    SimInstallation sim(SimInstallation::Running);
    // The unload command reports success but leaves the server running, which makes the stop fail.
    wrapLaunchctl(sim.root(), "[ \"$1\" = unload ] && exit 0");
    auto window = makeWindow();
    // Deleting the window's error dialog forces the fallback, a plain message box. This has to
    // happen before the click that needs the dialog.
    delete window->findChild<BrErrorMsg *>("errorMsgBox");
    watcher.expectMessageBox(QMessageBox::Ok);

    window->button("stopServer")->click();
    EXPECT_TRUE(window->button("startServer")->isDefault());
    EXPECT_EQ(window->label("progLabel")->text(), "Stopping Server...");
    ASSERT_TRUE(window->waitForTasks(1));

    EXPECT_EQ(window->taskThread.result, ResultServerCommandFailed);
    ASSERT_EQ(watcher.seen().size(), 1u);
    const SeenDialog &box = watcher.seen()[0];
    EXPECT_EQ(box.kind, "QMessageBox");
    EXPECT_EQ(box.title, "FLEXlm server error");
    // The fallback text joins the progress label's wording with the error text in bold, so the
    // user sees which task failed.
    EXPECT_EQ(box.text, QString("Stopping Server...<p><b>") +
                            Licensing::errorText(ResultServerCommandFailed) + "</b></p>");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_FALSE(box.parentless);
    EXPECT_EQ(window->serverButtons(), "-++");
}

} // namespace
} // namespace ServerUtilityTest
