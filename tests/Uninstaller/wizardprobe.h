#pragma once
// What the uninstaller tests share: the wizard with its members in reach, a snapshot of
// everything a page shows, and a package folder that is the working directory while it
// lives.

#include "Uninstaller/BKSUninstaller.h"

#include "tests/support/scriptedagent.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>
#include <string>

namespace UninstallerTest {

class WizardProbe : public BKSUninstaller
{
public:
    using BKSUninstaller::authenticateButton;
    using BKSUninstaller::closeButton;
    using BKSUninstaller::continueButton;
    using BKSUninstaller::finishUpButton;
    using BKSUninstaller::goBackButton;
    using BKSUninstaller::introButton;
    using BKSUninstaller::readMeButton;
    using BKSUninstaller::scene;
    using BKSUninstaller::textBox;
    using BKSUninstaller::titleLabel;
    using BKSUninstaller::uninstallButton;

    void clickContinue();
    void clickGoBack();
    // Continue until the Uninstall page; the agent must grant the authentication.
    void goToUninstall();
};

// Set up as main does, shown, and exposed.
std::unique_ptr<WizardProbe> makeWizard();

// Everything the user sees of a page.
struct PageState
{
    QString checkedStep;      // object name of the checked indicator
    QStringList enabledSteps; // object names
    QString title;
    QString caption; // of Continue
    bool continueShown = false;
    bool goBackEnabled = false;
    bool closeShown = false;
    bool progressShown = false;
    QString text;           // the pane as plain text
    QStringList boldBlocks; // the pane's paragraphs in bold
};

PageState pageState(const WizardProbe &wizard);
bool operator==(const PageState &a, const PageState &b);
void PrintTo(const PageState &state, std::ostream *out);

// The pages as the wizard shows them (text, title, indicators, buttons).
namespace Page {
PageState introduction();
PageState importantInformation();
PageState authentication();
PageState uninstall();
PageState finishUp();
PageState authenticationFailure();
PageState uninstallerCorrupt();
PageState removalFailed();
// The Removal Failed page of a script that failed, its output kept above the failure text.
PageState scriptFailed(const QString &output, const QString &ending);
} // namespace Page

using BrellinTest::ExecutableFolder;

// The working directory is the given folder while this lives.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const std::string &path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory &) = delete;
    WorkingDirectory &operator=(const WorkingDirectory &) = delete;

private:
    std::string previous;
};

// A temporary package folder, the process's working directory for its lifetime.
class PackageFolder
{
public:
    PackageFolder();

    const std::string &path() const { return folder.path(); }
    // bin/uninstall.sh: a shell script with this body.
    void writeScript(const std::string &body);

private:
    BrellinTest::TempDir folder;
    WorkingDirectory workingDirectory;
};

// A shown wizard and an agent that answers the password dialog; no window outlives it.
class WizardTest : public ::testing::Test
{
protected:
    void TearDown() override;

    BrellinTest::ScriptedAgent agent{BrellinTest::ScriptedAgent::Authenticate};
    std::unique_ptr<WizardProbe> wizard = makeWizard();
};

} // namespace UninstallerTest
