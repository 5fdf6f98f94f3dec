/*
 * Checks what the main window does when its periodic status update runs, by invoking
 * updateServerStatus directly instead of waiting for the clock. Each test builds a simulated
 * installation and a scripted authentication agent, then the window, and changes the conditions
 * before the tick. In the button strings, \"-++\" goes with a running server, \"+--\" with a
 * stopped one and \"---\" with missing rights. The watcher shows whether a tick opened a dialog.
 */
#include "tests/ServerUtility/windowprobe.h"

#include "Core/Licensing/licensing.h"
#include "tests/support/scriptedagent.h"
#include "tests/support/siminstallation.h"
#include "tests/support/testenvironment.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace ServerUtilityTest {
namespace {

using BrellinTest::ScriptedAgent;
using BrellinTest::SimInstallation;
using BrellinTest::TempDir;
namespace Licensing = Brellin::Licensing;

class PollingTest : public GuiTest
{
protected:
    // As a fixture member it exists before the window is built in the test body and outlives it,
    // so dialogs from start-up are caught too.
    ModalWatcher watcher;
};

TEST_F(PollingTest, UnverifiedStatusOnATickChangesNothing)
{
    SimInstallation sim(SimInstallation::Running);
    ScriptedAgent agent(ScriptedAgent::Authenticate, true);
    auto window = makeWindow();
    ASSERT_EQ(window->serverButtons(), "-++");

    // A helper that is there but cannot be started.
    TempDir helper;
    BrellinTest::writeFile(helper.file("Trenvask"), "not a program\n", 0644);
    // The folder is switched only after the window is built, so the start-up query still succeeded
    // and gave the window a known state to keep.
    HelperFolder folder(helper.path());
    // The real state now differs from the one displayed. Buttons that stay at \"-++\" therefore
    // show that the tick kept the old state and did not read a new one.
    sim.setRunning(false);
    bool running = true;
    ASSERT_EQ(Licensing::serverStatus(running), ResultServerStatusUnverified);

    window->invoke("updateServerStatus");
    EXPECT_EQ(window->serverButtons(), "-++");
    EXPECT_TRUE(window->clock()->isActive());
    EXPECT_TRUE(watcher.seen().empty());
}

TEST_F(PollingTest, HelperRemovedWhileRunning)
{
    SimInstallation sim(SimInstallation::Running);
    ScriptedAgent agent(ScriptedAgent::Authenticate, true);
    auto window = makeWindow();
    ASSERT_EQ(window->serverButtons(), "-++");

    TempDir empty;
    HelperFolder folder(empty.path());
    sim.setRunning(false);
    window->invoke("updateServerStatus");
    EXPECT_EQ(window->serverButtons(), "-++");
    EXPECT_TRUE(watcher.seen().empty());

    // Handlers are taken in dialog order: first the warning about the status query, then the error
    // dialog about the failed stop.
    watcher.expectMessageBox(QMessageBox::Ok);
    watcher.expectErrorDialog();
    window->button("stopServer")->click();
    ASSERT_TRUE(window->waitForTasks(1));

    EXPECT_EQ(window->taskThread.result, ResultHelperToolMissing);
    ASSERT_EQ(watcher.seen().size(), 2u);
    EXPECT_EQ(watcher.seen()[0].kind, "QMessageBox");
    EXPECT_EQ(watcher.seen()[0].text, QString("Unable to ascertain server status:\n") +
                                          Licensing::errorText(ResultHelperToolMissing));
    EXPECT_EQ(watcher.seen()[1].kind, "BrErrorMsg");
    EXPECT_EQ(watcher.seen()[1].helpHeading, "Internal Error");
    EXPECT_TRUE(watcher.seen()[1].text.startsWith(
        "Brellin Server Utility failed to stop the license server."));
    // After a task, unlike on a tick, a failed status query does change the buttons, here to the
    // stopped state.
    EXPECT_EQ(window->serverButtons(), "+--");
    EXPECT_TRUE(window->clock()->isActive());
}

TEST_F(PollingTest, WithoutRightsATickQueriesNothing)
{
    SimInstallation sim(SimInstallation::Running);
    ScriptedAgent agent(ScriptedAgent::Cancel);
    auto window = makeWindow();
    // Clearing the log after construction leaves only calls made by the tick itself.
    sim.clearCalls();

    window->invoke("updateServerStatus");
    EXPECT_EQ(window->serverButtons(), "---");
    EXPECT_TRUE(window->label("mustBeRoot")->isVisible());
    EXPECT_TRUE(window->clock()->isActive());
    EXPECT_TRUE(sim.calls().empty());
    EXPECT_TRUE(watcher.seen().empty());
}

TEST_F(PollingTest, LapsedRightsFallBackToNoRights)
{
    SimInstallation sim(SimInstallation::Running);
    ScriptedAgent agent(ScriptedAgent::Authenticate, true);
    auto window = makeWindow();
    ASSERT_EQ(window->serverButtons(), "-++");

    // The window was built with rights, so this covers losing them later: the tick must notice
    // before it runs any command.
    agent.lapse();
    sim.clearCalls();
    window->invoke("updateServerStatus");
    EXPECT_EQ(window->serverButtons(), "---");
    EXPECT_TRUE(window->label("mustBeRoot")->isVisible());
    EXPECT_TRUE(window->button("authenticate")->isVisible());
    EXPECT_TRUE(sim.calls().empty());
}

TEST_F(PollingTest, TheClockRestartsWhenTheQueryHasReturned)
{
    SimInstallation sim(SimInstallation::Running);
    // Each \"launchctl list\" now takes at least a second, long enough to tell a restart before
    // the query from one after it.
    wrapLaunchctl(sim.root(), "[ \"$1\" = list ] && sleep 1");
    ScriptedAgent agent(ScriptedAgent::Authenticate, true);
    auto window = makeWindow();

    QElapsedTimer tick;
    tick.start();
    window->invoke("updateServerStatus");
    const qint64 query = tick.elapsed();
    QElapsedTimer sinceReturn;
    sinceReturn.start();
    const int remaining = window->clock()->remainingTime();

    // With a query of 1000 ms and 10 ms since it returned, the bound is 5000 - 10 - 500 = 4490. A
    // clock restarted after the query has about 4990 left and passes; one restarted before it has
    // at most 4000 and fails.
    ASSERT_GE(query, 1000);
    // Restarted before the query, at most 5000 - query would remain; restarted after it,
    // about 5000 less the time since it returned.
    EXPECT_GT(remaining, 5000 - sinceReturn.elapsed() - query / 2);
    EXPECT_EQ(window->clock()->interval(), 5000);
    EXPECT_EQ(window->serverButtons(), "-++");
}

} // namespace
} // namespace ServerUtilityTest
