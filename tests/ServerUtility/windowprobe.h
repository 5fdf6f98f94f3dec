#pragma once
// What the server utility's tests share: the window with its worker threads in reach, a
// fixture that fails when a test leaves a window behind, and stand-in wrappers that
// change how the simulated launchctl behaves.

#include "ServerUtility/LicenseUtilityWindow.h"

#include "tests/ServerUtility/modalwatcher.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace ServerUtilityTest {

class WindowProbe : public LicenseUtilityWindow
{
public:
    using BrLicenseToolsCommon::diagnosticsPending;
    using BrLicenseToolsCommon::statusThread;
    using BrLicenseToolsCommon::taskThread;

    QPushButton *button(const char *name) const;
    QPushButton *quitButton() const;
    QLabel *label(const char *name) const;
    QProgressBar *busyBar() const;
    QTimer *clock() const;

    // Calls a slot by name, as the meta-object system does.
    void invoke(const char *slot);
    bool invokeBool(const char *slot);

    // Processes events until taskFinished has run count times in all.
    bool waitForTasks(int count, int timeoutMs = 30000);
    int tasksFinished() const { return finished; }

    // Enabled state of Start, Stop and Reread, e.g. "+--".
    std::string serverButtons() const;

protected:
    void taskFinished() override;

private:
    int finished = 0;
};

// Built as main does it; shown and exposed unless told otherwise.
std::unique_ptr<WindowProbe> makeWindow(bool show = true);

// Every test ends with no top-level widget alive.
class GuiTest : public testing::Test
{
protected:
    void TearDown() override;
};

// Puts a shell script in front of the simulated launchctl under root: the script runs
// first, then hands over to the stand-in.
void wrapLaunchctl(const std::string &root, const std::string &script);

// Makes Trenvask's lookup answer folder/Trenvask for the scope.
using HelperFolder = BrellinTest::ExecutableFolder;

QString fromBytes(const std::string &bytes);

// Names the host for the scope inside the GUI thread's own UTS namespace, which threads
// started later share; the machine's name is left alone. named() is false where the
// namespace cannot be had.
class ScopedHostName
{
public:
    explicit ScopedHostName(const std::string &name);
    ~ScopedHostName();
    ScopedHostName(const ScopedHostName &) = delete;
    ScopedHostName &operator=(const ScopedHostName &) = delete;

    bool named() const { return done; }

private:
    std::string previous;
    bool done = false;
};

} // namespace ServerUtilityTest
