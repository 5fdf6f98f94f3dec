// A second click on Uninstall, a key or a close request while the run holds the window,
// under the application's event loop as main runs it: the run ends on its page, and that
// page stays up until the user acts on it.

#include "tests/Uninstaller/wizardprobe.h"

#include "tests/support/eventloop.h"
#include "tests/support/standingate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace UninstallerTest {
namespace {

using BrellinTest::ScriptedAgent;
using BrellinTest::StandInGate;
using BrellinTest::stillOpen;

constexpr int waitMs = 30000;

// Where the run holds when the user acts.
enum class Hold {
    Script,             // the script runs and ends well
    FailingScript,      // the script runs and fails
    DialogCancelled,    // the password dialog, which the user cancels
    DialogThenNoScript, // the dialog, then no script to run
    DialogThenNoHelper, // the dialog, then no helper to start
};

enum class Stray { SecondClick, TabsAndSpace, Close };

struct StrayCase
{
    const char *name;
    Hold hold;
    Stray stray;
    PageState (*expected)();
};

void PrintTo(const StrayCase &row, std::ostream *out)
{
    *out << row.name;
}

// A press and release of the left button at a widget's middle, as the window gets them.
std::vector<std::unique_ptr<QEvent>> clickAt(const QWidget &widget)
{
    const QPointF place = widget.mapTo(widget.window(), widget.rect().center());
    const QPointF global = widget.mapToGlobal(widget.rect().center());
    std::vector<std::unique_ptr<QEvent>> events;
    events.push_back(std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, place, place, global,
                                                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    events.push_back(std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, place, place, global,
                                                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    return events;
}

// Hands the events to the window's queue; safe from any thread.
void post(QWindow *window, std::vector<std::unique_ptr<QEvent>> events)
{
    for (std::unique_ptr<QEvent> &event : events)
        QCoreApplication::postEvent(window, event.release());
}

class StrayInput : public WizardTest
{
protected:
    void TearDown() override
    {
        if (poster.joinable())
            poster.join();
        WizardTest::TearDown();
    }

    // Built on the GUI thread, before the run, while the Uninstall page is up.
    std::vector<std::unique_ptr<QEvent>> strayEvents(Stray stray) const
    {
        std::vector<std::unique_ptr<QEvent>> events;
        switch (stray) {
        case Stray::SecondClick:
            return clickAt(*wizard->continueButton);
        case Stray::TabsAndSpace:
            // From the window, which holds the focus once Continue is hidden, three Tabs
            // reach Close on an end page, and Space presses it.
            for (int tab = 0; tab < 3; ++tab) {
                events.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Tab,
                                                             Qt::NoModifier, "\t"));
            }
            events.push_back(
                std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
            events.push_back(std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_Space,
                                                         Qt::NoModifier, " "));
            break;
        case Stray::Close:
            events.push_back(std::make_unique<QCloseEvent>());
            break;
        }
        return events;
    }

    // Sets the package up for the hold, and delivers events while the run is held there.
    void holdWith(Hold hold, std::vector<std::unique_ptr<QEvent>> events)
    {
        QWindow *window = wizard->windowHandle();
        if (hold == Hold::Script || hold == Hold::FailingScript) {
            package.writeScript(hold == Hold::Script ? "exit 0\n" : "exit 1\n");
            gate = std::make_unique<StandInGate>(package.path() + "/bin/uninstall.sh");
            // The GUI thread is blocked in the run: only another thread can act meanwhile.
            poster = std::thread([this, window, held = std::move(events)]() mutable {
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!gate->reached() && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                post(window, std::move(held));
                gate->open();
            });
            return;
        }
        if (hold != Hold::DialogThenNoScript)
            package.writeScript("exit 0\n");
        if (hold == Hold::DialogThenNoHelper)
            executable = std::make_unique<ExecutableFolder>(helperFolder.path());
        agent.lapse();
        agent.setDialogAnswer(hold == Hold::DialogCancelled ? ScriptedAgent::Cancel
                                                            : ScriptedAgent::Authenticate);
        auto held = std::make_shared<std::vector<std::unique_ptr<QEvent>>>(std::move(events));
        agent.whileDialogShown([window, held] { post(window, std::move(*held)); });
    }

    PackageFolder package;
    BrellinTest::TempDir helperFolder;
    std::unique_ptr<ExecutableFolder> executable;
    std::unique_ptr<StandInGate> gate;
    std::thread poster;
};

class StrayInputTest : public StrayInput, public ::testing::WithParamInterface<StrayCase>
{
};

TEST_P(StrayInputTest, EndPageStaysUntilTheUserActsOnIt)
{
    const StrayCase &row = GetParam();
    const int result = BrellinTest::runEventLoop(*wizard, [&] {
        ASSERT_NO_FATAL_FAILURE(wizard->goToUninstall());
        holdWith(row.hold, strayEvents(row.stray));
        // Pressed without a mouse event: Qt 6.4 lets the last mouse event made share its
        // point with the pointing device, so a later one would move the stray release.
        wizard->continueButton->click();
        if (poster.joinable())
            poster.join();
        EXPECT_EQ(pageState(*wizard), row.expected());

        // What waited for the window has had its turn now.
        QTest::qWait(300);
        EXPECT_TRUE(wizard->isVisible());
        EXPECT_EQ(pageState(*wizard), row.expected());

        // Input that comes once the page is up works as usual.
        post(wizard->windowHandle(), clickAt(*wizard->closeButton));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !wizard->isVisible(); }, waitMs));
    });

    EXPECT_EQ(result, 0) << "Close did not end the program";
    EXPECT_FALSE(wizard->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    DuringTheRun, StrayInputTest,
    ::testing::Values(
        StrayCase{"SecondClickOnUninstall", Hold::Script, Stray::SecondClick, Page::finishUp},
        StrayCase{"TabsAndSpaceWhileTheScriptRuns", Hold::Script, Stray::TabsAndSpace,
                  Page::finishUp},
        StrayCase{"CloseWhileTheScriptRuns", Hold::Script, Stray::Close, Page::finishUp},
        StrayCase{"SecondClickOnUninstallOfAFailingScript", Hold::FailingScript, Stray::SecondClick,
                  [] {
                      return Page::scriptFailed("",
                                                "The uninstall script ended with exit status 1.");
                  }},
        StrayCase{"CloseWhileAFailingScriptRuns", Hold::FailingScript, Stray::Close,
                  [] {
                      return Page::scriptFailed("",
                                                "The uninstall script ended with exit status 1.");
                  }},
        StrayCase{"SecondClickInTheCancelledDialog", Hold::DialogCancelled, Stray::SecondClick,
                  Page::authenticationFailure},
        StrayCase{"SecondClickInTheDialogWithoutAScript", Hold::DialogThenNoScript,
                  Stray::SecondClick, Page::uninstallerCorrupt},
        StrayCase{"SecondClickInTheDialogWithoutAHelper", Hold::DialogThenNoHelper,
                  Stray::SecondClick, Page::removalFailed}),
    [](const ::testing::TestParamInfo<StrayCase> &info) { return std::string(info.param.name); });

// The password dialog of the Authentication step holds the window too: a second click on
// Authenticate would press Uninstall, which takes its place, and start the removal unasked.
TEST_F(StrayInput, SecondClickOnAuthenticateStartsNothing)
{
    package.writeScript("touch ran\nexit 0\n");
    const int result = BrellinTest::runEventLoop(*wizard, [&] {
        wizard->clickContinue();
        wizard->clickContinue();
        ASSERT_TRUE(wizard->authenticateButton->isChecked());
        agent.lapse();
        agent.setDialogAnswer(ScriptedAgent::Authenticate);
        QWindow *window = wizard->windowHandle();
        auto held = std::make_shared<std::vector<std::unique_ptr<QEvent>>>(
            clickAt(*wizard->continueButton));
        agent.whileDialogShown([window, held] { post(window, std::move(*held)); });
        wizard->continueButton->click();
        EXPECT_EQ(pageState(*wizard), Page::uninstall());

        QTest::qWait(300);
        EXPECT_EQ(pageState(*wizard), Page::uninstall());
        EXPECT_FALSE(std::filesystem::exists(package.path() + "/ran")) << "the script ran";

        post(window, clickAt(*wizard->goBackButton));
        EXPECT_TRUE(QTest::qWaitFor([this] { return pageState(*wizard) == Page::authentication(); },
                                    waitMs));
    });
    EXPECT_EQ(result, stillOpen);
}

} // namespace
} // namespace UninstallerTest
