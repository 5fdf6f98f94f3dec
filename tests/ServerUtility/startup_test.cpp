/*
 * Opens the window on simulated installations and checks the state it starts in: its buttons,
 * labels, clock and the dialogs shown on the way. The installation, the agent that answers for the
 * rights, and the watcher are set up before makeWindow(), since the window may need them while it
 * is being made. The recorded command calls then tell whether the server was queried. The last
 * test destroys the window during a task and uses the same record to see that the task was
 * finished.
 */
#include "tests/ServerUtility/windowprobe.h"

#include "Core/Licensing/licensing.h"
#include "tests/support/scriptedagent.h"
#include "tests/support/siminstallation.h"
#include "tests/support/testenvironment.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace ServerUtilityTest {
namespace {

using BrellinTest::ScopedEnv;
using BrellinTest::ScriptedAgent;
using BrellinTest::SimInstallation;
using BrellinTest::TempDir;
namespace Licensing = Brellin::Licensing;

class StartUpTest : public GuiTest
{
};

TEST_F(StartUpTest, WithoutRightsNothingIsQueried)
{
    // The server is running, so the blank state below comes from the refused rights and not from a
    // stopped server. The same installation reads "-++" in the next test once the rights are
    // granted.
    SimInstallation sim(SimInstallation::Running);
    ScriptedAgent agent(ScriptedAgent::Cancel);
    ModalWatcher watcher;
    auto window = makeWindow();

    EXPECT_EQ(window->serverButtons(), "---");
    for (const char *name : {"startServer", "stopServer", "reread"})
        EXPECT_TRUE(window->button(name)->signalsBlocked()) << name;
    EXPECT_TRUE(window->label("mustBeRoot")->isVisible());
    EXPECT_TRUE(window->button("authenticate")->isVisible());
    EXPECT_TRUE(window->clock()->isActive());
    // The window gets this far without running a single simulated command.
    EXPECT_TRUE(sim.calls().empty());
    EXPECT_TRUE(watcher.seen().empty());
}

TEST_F(StartUpTest, AuthenticateCancelledThenGranted)
{
    SimInstallation sim(SimInstallation::Running);
    ScriptedAgent agent(ScriptedAgent::Cancel);
    ModalWatcher watcher;
    auto window = makeWindow();
    // Counted from here, since making the window may already have brought up a dialog.
    const int dialogs = agent.dialogsShown();

    window->button("authenticate")->click();
    EXPECT_EQ(agent.dialogsShown(), dialogs + 1);
    EXPECT_EQ(window->serverButtons(), "---");
    EXPECT_TRUE(window->label("mustBeRoot")->isVisible());
    EXPECT_TRUE(window->button("authenticate")->isVisible());
    EXPECT_TRUE(sim.calls().empty());

    // The same agent now grants the rights. A second click has to work after the cancelled one,
    // without a new window.
    agent.setDialogAnswer(ScriptedAgent::Authenticate);
    window->button("authenticate")->click();
    EXPECT_EQ(window->serverButtons(), "-++");
    EXPECT_FALSE(window->label("mustBeRoot")->isVisible());
    EXPECT_FALSE(window->button("authenticate")->isVisible());
    // The empty call list seen above has gained a launchctl call, so the granted rights led
    // straight to a status query.
    EXPECT_FALSE(sim.calls("launchctl").empty());
    EXPECT_TRUE(watcher.seen().empty());
}

TEST_F(StartUpTest, NoInstallationWarnsBeforeTheWindowShows)
{
    TempDir root;
    ScopedEnv systemRoot("BRELLIN_SYSTEM_ROOT", root.path());
    ScriptedAgent agent(ScriptedAgent::Authenticate, true);
    ModalWatcher watcher;
    // Queued before the window is made, because the box opens during makeWindow() and that call
    // returns after the box is answered.
    watcher.expectMessageBox(QMessageBox::Ok);
    auto window = makeWindow();

    ASSERT_EQ(watcher.seen().size(), 1u);
    const SeenDialog &box = watcher.seen()[0];
    EXPECT_EQ(box.kind, "QMessageBox");
    EXPECT_EQ(box.title, "Brellin Server Utility");
    EXPECT_EQ(box.text, QString("Unable to ascertain server status:\n") +
                            Licensing::errorText(ResultServerNotInstalled));
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    // The box has a parent although no main window is on screen yet.
    EXPECT_FALSE(box.parentless);
    EXPECT_FALSE(box.mainWindowVisible);

    // With nothing installed the buttons read the same as for a stopped server.
    EXPECT_EQ(window->serverButtons(), "+--");
    EXPECT_FALSE(window->label("mustBeRoot")->isVisible());
    EXPECT_FALSE(window->button("authenticate")->isVisible());
}

TEST_F(StartUpTest, LayoutAndDefaultButton)
{
    SimInstallation sim(SimInstallation::Stopped);
    ScriptedAgent agent(ScriptedAgent::Authenticate, true);
    ModalWatcher watcher;
    // The argument leaves the window hidden until show() below, so that the default button can be
    // checked first.
    auto window = makeWindow(false);
    ASSERT_NE(window->quitButton(), nullptr);
    EXPECT_TRUE(window->quitButton()->isDefault());
    window->show();
    // The button positions and label visibility compared further down need a window that is really
    // laid out and on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        // findChildren() also reaches into child dialogs, whose buttons belong to another window
        // and have a default of their own.
        if (button->window() == window.get()) {
            EXPECT_EQ(button->isDefault(), button == window->quitButton())
                << button->text().toStdString();
        }
    }
    std::vector<QPushButton *> row{window->button("startServer"), window->button("stopServer"),
                                   window->button("reread")};
    // Sorted by x in window coordinates, as a plain x() is relative to the button's own parent.
    // The names were listed as start, stop, reread, but the expected order on screen is start,
    // reread, stop.
    std::sort(row.begin(), row.end(), [](QPushButton *a, QPushButton *b) {
        return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
    });
    EXPECT_EQ(row[0]->text(), "Start Server");
    EXPECT_EQ(row[1]->text(), "Reread Licenses");
    EXPECT_EQ(row[2]->text(), "Stop Server");
    EXPECT_EQ(window->serverButtons(), "+--");

    EXPECT_EQ(window->windowTitle(), "Brellin Server Utility");
    QStringList labels;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        // Hidden labels, such as the progress label, are left out, so the texts checked below are
        // ones a user can see.
        if (label->isVisible())
            labels << label->text();
    }
    EXPECT_TRUE(labels.contains("Host Name : "));
    EXPECT_TRUE(labels.contains(fromBytes(Licensing::hostName())));
    EXPECT_TRUE(labels.contains("Version 5.0v3"));
    EXPECT_EQ(window->findChild<QWidget *>("servTab")->parentWidget(), window.get());
    EXPECT_EQ(window->button("authenticate")->width(), 140);
    EXPECT_EQ(window->label("progLabel")->text(), "Processing...");
    EXPECT_FALSE(window->label("progLabel")->isVisible());
    EXPECT_FALSE(window->busyBar()->isVisible());
    EXPECT_EQ(window->clock()->interval(), 5000);
    EXPECT_FALSE(window->clock()->isSingleShot());
    // A coarse timer may fire a quarter of a second early.
    EXPECT_EQ(window->clock()->timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(window->clock()->isActive());
    EXPECT_TRUE(watcher.seen().empty());
}

TEST_F(StartUpTest, HostNameIsShownByteForByte)
{
    SimInstallation sim(SimInstallation::Stopped);
    ScriptedAgent agent(ScriptedAgent::Authenticate, true);
    // A hex escape takes in as many hex digits as follow. The '-' and the '.' end the two escapes
    // here, and a letter from a to f in their place would be swallowed.
    ScopedHostName host("caf\xe9-\xff.lan");
    // Without the changed host name the check below would say nothing, so the test stops here.
    ASSERT_TRUE(host.named());
    auto window = makeWindow();

    QStringList labels;
    for (QLabel *label : window->findChildren<QLabel *>())
        labels << label->text();
    // Bytes 0xE9 and 0xFF are expected as U+00E9 and U+00FF, their Latin-1 characters.
    EXPECT_TRUE(labels.contains(QString::fromUtf8("caf\u00e9-\u00ff.lan")))
        << labels.join(", ").toStdString();
}

// A quit during a task waits for its outcome (taskhold_test); the window's destructor,
// the end of main, still waits for a task that runs.
TEST_F(StartUpTest, DestroyedDuringAStartWaitsForTheTask)
{
    SimInstallation sim(SimInstallation::Stopped);
    ScriptedAgent agent(ScriptedAgent::Authenticate, true);
    ModalWatcher watcher;
    auto window = makeWindow();
    // Drops the calls made while the window started, so that the list compared below belongs to
    // the task alone.
    sim.clearCalls();

    window->button("startServer")->click();
    // The click has returned with the task under way, so this reset() has to block until the task
    // is done.
    window.reset();

    // The destructor returned only after the task's last status query.
    std::vector<std::string> commands;
    // argv[1] is the launchctl subcommand. A call without one is kept as an empty string, so it
    // would still spoil the comparison.
    for (const auto &argv : sim.calls("launchctl"))
        commands.push_back(argv.size() > 1 ? argv[1] : std::string());
    // A status query, the load, and a second query that sees its effect. A destructor that did not
    // wait would leave this list short.
    EXPECT_EQ(commands, (std::vector<std::string>{"list", "load", "list"}));
    EXPECT_TRUE(sim.isRunning());
    EXPECT_TRUE(watcher.seen().empty());
}

} // namespace
} // namespace ServerUtilityTest
