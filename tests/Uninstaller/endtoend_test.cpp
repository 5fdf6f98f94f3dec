/*
 * Clicks the uninstaller's wizard through from its first page against a running simulated
 * installation, then checks what is left of it. The working directory is set to the package first,
 * since the script is called as ./bin/uninstall.sh. Snapshots of the text pane preserve the
 * script's output, which the last page replaces.
 */
#include "tests/Uninstaller/wizardprobe.h"

#include "tests/support/siminstallation.h"

#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>

#include <unistd.h>

#include <algorithm>

namespace UninstallerTest {
namespace {

using BrellinTest::SimInstallation;

using EndToEndTest = WizardTest;

TEST_F(EndToEndTest, RemovesTheSimulatedInstallationFromTheFirstPage)
{
    SimInstallation installation(SimInstallation::Running);
    WorkingDirectory package(installation.packageDir());
    // The pane as it stood whenever it changed: the script's output is replaced by the
    // Finish Up page before anyone could see it otherwise.
    QStringList panes;
    QObject::connect(wizard->textBox->document(), &QTextDocument::contentsChanged, wizard.get(),
                     [&] { panes << wizard->textBox->toPlainText(); });

    // Four clicks lead through introduction, information, authentication and the uninstall itself;
    // the bound also ends the loop if a page refuses to advance.
    for (int step = 0; step < 4 && wizard->continueButton->isVisible(); ++step)
        wizard->clickContinue();

    EXPECT_EQ(pageState(*wizard), Page::finishUp());
    EXPECT_FALSE(installation.isRunning());
    EXPECT_NE(access(installation.plistPath().c_str(), F_OK), 0);
    EXPECT_NE(access(installation.path("/usr/local/brellin/FLEXlm").c_str(), F_OK), 0);
    const auto scriptCalls = installation.calls("uninstall.sh");
    ASSERT_EQ(scriptCalls.size(), 1u);
    EXPECT_EQ(scriptCalls[0], std::vector<std::string>{"./bin/uninstall.sh"});

    // Finds the first snapshot that begins with the script's heading; the checks below require it
    // to hold the closing line already.
    const auto output = std::find_if(panes.begin(), panes.end(), [](const QString &pane) {
        return pane.startsWith("Uninstalling Brellin Keystane (BKS)\n");
    });
    ASSERT_NE(output, panes.end()) << panes.join("\n----\n").toStdString();
    EXPECT_TRUE(output->contains("\nRemoved /Library/LaunchDaemons/com.brellin.lmgrd.plist\n"));
    EXPECT_TRUE(output->endsWith("\nBrellin Keystane (BKS) has been removed."));
}

} // namespace
} // namespace UninstallerTest
