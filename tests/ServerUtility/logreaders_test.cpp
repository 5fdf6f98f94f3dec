/*
 * Calls the window's status log and server log readers directly and compares the text they return
 * while the simulated server runs, is stopped or is not installed. The fixture supplies the rights
 * and the window, while the tests supply the installation and change it step by step, so the order
 * of the steps in a test matters. A parameterised suite puts special files in the place of the
 * logs and reads them in a child process. The last test covers the progress row, which the readers
 * do not use.
 */
#include "tests/ServerUtility/windowprobe.h"

#include "Core/Licensing/licensing.h"
#include "tests/support/scriptedagent.h"
#include "tests/support/siminstallation.h"
#include "tests/support/testenvironment.h"

#include <QLabel>
#include <QProgressBar>

#include <unistd.h>

namespace ServerUtilityTest {
namespace {

using BrellinTest::ScopedEnv;
using BrellinTest::ScriptedAgent;
using BrellinTest::SimInstallation;
using BrellinTest::TempDir;
namespace Licensing = Brellin::Licensing;

const char notRunning[] =
    "The server is not running. Please use the 'Start Server' button to start the server.";
const char notInstalled[] =
    "The brellin license server does not appear to be installed on this machine.";
const char guideEnd[] = "\n\nPlease see the Brellin Keystane User Guide on how to set an "
                        "environment variable for your operating system.";

// The length is compared first: for a text shorter than the ending the unsigned subtraction would
// wrap round, and compare would throw std::out_of_range.
bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The readers need no widgets: the window is constructed and never built.
class LogReaderTest : public GuiTest
{
protected:
    // Members are built from the top down, so the agent and the variable are in place when the
    // window is constructed.
    ScriptedAgent agent{ScriptedAgent::Authenticate, true};
    ScopedEnv serverLog{"BRELLIN_SERVER_LOG"};
    std::unique_ptr<LicenseUtilityWindow> window = std::make_unique<LicenseUtilityWindow>();

    void TearDown() override
    {
        // Members are destroyed after TearDown has run. The explicit reset makes the window go
        // before the base class cleans up.
        window.reset();
        GuiTest::TearDown();
    }
};

TEST_F(LogReaderTest, StatusLog)
{
    SimInstallation sim(SimInstallation::Running);
    EXPECT_EQ(window->readStatusLog(), "Waiting on server status log....");
    sim.setRunning(false);
    EXPECT_EQ(window->readStatusLog(), notRunning);
    // Written while the server is stopped: a status log that exists is shown in preference to the
    // "not running" message. The last line has no line end in the file and gets one in the result.
    BrellinTest::writeFile(Licensing::statusLogPath(), "one\ntwo");
    EXPECT_EQ(window->readStatusLog(), "one\ntwo\n");

    // An empty directory as the system root stands for a machine with no installation. It takes
    // the place of the simulated one until the end of the test.
    TempDir empty;
    ScopedEnv systemRoot("BRELLIN_SYSTEM_ROOT", empty.path());
    EXPECT_EQ(window->readStatusLog(), notInstalled);
}

TEST_F(LogReaderTest, ServerLog)
{
    SimInstallation sim(SimInstallation::Running);
    const std::string log = Licensing::serverLogPath();
    EXPECT_EQ(window->readServerLog(), BrellinTest::readFile(log));

    // The server still counts as running, so with its log gone the reader has to explain the
    // failure and not report a stopped server.
    ASSERT_EQ(unlink(log.c_str()), 0);
    const std::string unset = window->readServerLog();
    // The start and the end of the message are compared, and the wording between them is left
    // open. The path follows the colon without a blank.
    EXPECT_EQ(unset.rfind("Error: Unable to read/write log information to :" + log +
                              "\n\nTo fix "
                              "this create an environment variable called BRELLIN_SERVER_LOG",
                          0),
              0u)
        << unset;
    EXPECT_TRUE(endsWith(unset, guideEnd)) << unset;

    {
        // The value starts with a blank. The expected message has that blank after its colon,
        // where the message for an unset variable has none.
        ScopedEnv variable("BRELLIN_SERVER_LOG", " /nowhere/brellin.log");
        const std::string set = window->readServerLog();
        EXPECT_EQ(set.rfind("Error: Unable to read/write log information to : /nowhere/brellin.log"
                            "\nas specified in the environment variable BRELLIN_SERVER_LOG\n\n"
                            "Please check this variable",
                            0),
                  0u)
            << set;
        EXPECT_TRUE(endsWith(set, guideEnd)) << set;
    }

    // The log is still absent here, yet the stopped server takes precedence over the read error.
    sim.setRunning(false);
    EXPECT_EQ(window->readServerLog(), notRunning);
    TempDir empty;
    ScopedEnv systemRoot("BRELLIN_SYSTEM_ROOT", empty.path());
    EXPECT_EQ(window->readServerLog(), notInstalled);
}

// What stands in a log's place is opened only when it is a regular file: a FIFO without a
// writer would hold the reader for ever, /dev/zero would feed it until memory runs out.
class SpecialLogTest : public LogReaderTest,
                       public ::testing::WithParamInterface<BrellinTest::SpecialFile>
{
protected:
    // The reader's text, read in a child that a hang or a runaway read cannot take down.
    std::string readInChild(std::string (LicenseUtilityWindow::*reader)())
    {
        // The cap of 256 << 20 bytes, 256 MiB, is set inside the child, so the test program keeps
        // its own address space unlimited by it.
        return BrellinTest::runInChildWithin(10, [&] {
            BrellinTest::capAddressSpace(256 << 20);
            // A call binds tighter than .*, so the outer parentheses are needed to call through
            // the member pointer.
            return ((*window).*reader)();
        });
    }

    // Being a member of the derived class, it is built after the window. TearDown destroys the
    // window first, so the installation outlasts it.
    SimInstallation sim{SimInstallation::Running};
};

TEST_P(SpecialLogTest, ServerLogCannotBeRead)
{
    const std::string log = Licensing::serverLogPath();
    ASSERT_TRUE(BrellinTest::plantSpecialFile(GetParam(), log));
    const std::string text = readInChild(&LicenseUtilityWindow::readServerLog);
    // Failure messages are cut to 200 characters, since a runaway read could return a huge text.
    EXPECT_EQ(text.rfind("Error: Unable to read/write log information to :" + log + "\n\n", 0), 0u)
        << text.substr(0, 200);
    EXPECT_TRUE(endsWith(text, guideEnd)) << text.substr(0, 200);
}

TEST_P(SpecialLogTest, StatusLogCannotBeRead)
{
    const std::string log = Licensing::statusLogPath();
    ASSERT_TRUE(BrellinTest::plantSpecialFile(GetParam(), log));
    // Here the compared text itself is cut, so the expected message, path included, has to fit
    // into 200 characters.
    EXPECT_EQ(readInChild(&LicenseUtilityWindow::readStatusLog).substr(0, 200),
              "ERROR : Unable to open " + log);
}

// The file kind's name becomes part of the test name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SpecialLogTest, ::testing::ValuesIn(BrellinTest::allSpecialFiles),
                         [](const auto &info) { return BrellinTest::specialFileName(info.param); });

TEST_F(LogReaderTest, ProgressRowBeforeAndAfterItIsMade)
{
    // Before the row exists these calls have to be harmless and leave no text behind for later.
    window->setProgressText("Stopping Server...");
    window->showProgress();
    EXPECT_EQ(window->progressText(), "");

    QLabel *label = nullptr;
    QProgressBar *bar = nullptr;
    window->createProgressWidgets(label, bar);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(label->objectName(), "progLabel");
    EXPECT_EQ(bar->objectName(), "progDisplay");
    EXPECT_EQ(label->parentWidget(), window.get());
    // The text set before the row was made is not remembered: the label starts with its own
    // default.
    EXPECT_EQ(window->progressText(), "Processing...");
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(bar->isHidden());

    window->setProgressText("Stopping Server...");
    window->showProgress();
    EXPECT_EQ(window->progressText(), "Stopping Server...");
    EXPECT_FALSE(label->isHidden());
    EXPECT_FALSE(bar->isHidden());
    window->hideProgress();
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(bar->isHidden());

    // Bytes in, the same bytes out, shown as Latin-1.
    const std::string bytes = "Caf\xe9 \xa0\xff...";
    window->setProgressText(bytes);
    // Latin-1 maps a byte to the code point of the same number: 0xE9 becomes U+00E9, 0xA0 U+00A0
    // and 0xFF U+00FF. Taken as UTF-8 these bytes would be invalid and could not come back
    // unchanged.
    EXPECT_EQ(label->text(), QString::fromUtf8("Caf\u00e9 \u00a0\u00ff..."));
    EXPECT_EQ(window->progressText(), bytes);
}

} // namespace
} // namespace ServerUtilityTest
