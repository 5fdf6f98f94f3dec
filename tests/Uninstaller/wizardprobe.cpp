/*
 * Drives the uninstaller wizard by simulated clicks, reads what it shows into a PageState and
 * supplies the PageState expected of each page. A test builds the wizard with makeWizard, moves it
 * with the click helpers and compares pageState with a Page function; on a mismatch GoogleTest
 * prints both sides through PrintTo. The expected pages come from two local helpers, one for pages
 * that offer Continue and one for those that offer Close. The folder classes change the working
 * directory of the whole process and put it back on destruction, so nested ones must end in
 * reverse order.
 */
#include "tests/Uninstaller/wizardprobe.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

namespace UninstallerTest {

namespace {

// The order here is the order of enabledSteps in a snapshot, and lists compare by order.
const char *const stepNames[] = {"introButtonInfo", "readMeButtonInfo", "authenticateButtonInfo",
                                 "uninstallButtonInfo", "finishUpButtonInfo"};

// Gives the whole text of each block that holds a bold fragment, in document order, even if only
// part of the block is bold.
QStringList boldBlocksOf(const QTextDocument &document)
{
    QStringList bold;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().fontWeight() >= QFont::Bold) {
                bold << block.text();
                // Without this a block with two bold fragments would be listed twice.
                break;
            }
        }
    }
    return bold;
}

// Expects the checked step to be the only enabled one. closeShown and progressShown keep their
// false defaults, so a progress display left visible fails the comparison.
PageState page(const char *step, bool goBack, const QString &title, const QString &caption,
               const QString &text, const QStringList &bold)
{
    PageState state;
    state.checkedStep = step;
    state.enabledSteps = QStringList{step};
    state.title = title;
    state.caption = caption;
    state.continueShown = true;
    state.goBackEnabled = goBack;
    state.text = text;
    state.boldBlocks = bold;
    return state;
}

PageState endPage(const char *step, bool goBack, const QString &title, const QString &text,
                  const QStringList &bold)
{
    // The caption is still compared here, because pageState reads the text of Continue even while
    // the button is hidden.
    PageState state = page(step, goBack, title, "Uninstall", text, bold);
    state.continueShown = false;
    state.closeShown = true;
    return state;
}

} // namespace

void WizardProbe::clickContinue()
{
    QTest::mouseClick(continueButton, Qt::LeftButton);
}

void WizardProbe::clickGoBack()
{
    QTest::mouseClick(goBackButton, Qt::LeftButton);
}

// The three clicks pass the introduction, the important information and the authentication, so the
// wizard must still be on its first page. ASSERT_TRUE leaves only this function: a caller that
// must stop too has to check HasFatalFailure.
void WizardProbe::goToUninstall()
{
    clickContinue();
    clickContinue();
    clickContinue();
    ASSERT_TRUE(uninstallButton->isChecked()) << "the authentication was not granted";
}

std::unique_ptr<WizardProbe> makeWizard()
{
    auto wizard = std::make_unique<WizardProbe>();
    wizard->setupView();
    wizard->buildUi();
    wizard->show();
    // ASSERT needs a function returning void, so a timeout here marks the test as failed and the
    // wizard is still returned.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    return wizard;
}

PageState pageState(const WizardProbe &wizard)
{
    PageState state;
    for (const char *name : stepNames) {
        const auto *step = wizard.findChild<QRadioButton *>(name);
        // An indicator that is not found shows up as a shorter enabledSteps, not as a crash.
        if (!step)
            continue;
        if (step->isChecked())
            state.checkedStep = name;
        if (step->isEnabled())
            state.enabledSteps << name;
    }
    state.title = wizard.titleLabel->text();
    state.caption = wizard.continueButton->text();
    // isVisible also needs the ancestors to be visible, so the wizard must be shown before a
    // snapshot means anything.
    state.continueShown = wizard.continueButton->isVisible();
    state.goBackEnabled = wizard.goBackButton->isEnabled();
    state.closeShown = wizard.closeButton->isVisible();
    const auto *label = wizard.findChild<QLabel *>("progLabel");
    const auto *bar = wizard.findChild<QProgressBar *>("progDisplay");
    // A missing widget counts as hidden, and either one being visible is enough.
    state.progressShown = (label && label->isVisible()) || (bar && bar->isVisible());
    // Blocks are joined by a line feed, hence the "\n" between heading and body in the expected
    // texts.
    state.text = wizard.textBox->toPlainText();
    state.boldBlocks = boldBlocksOf(*wizard.textBox->document());
    return state;
}

// A new field of PageState has to be added here and in PrintTo, or a difference in it passes
// unnoticed or fails without being visible in the message.
bool operator==(const PageState &a, const PageState &b)
{
    return a.checkedStep == b.checkedStep && a.enabledSteps == b.enabledSteps &&
           a.title == b.title && a.caption == b.caption && a.continueShown == b.continueShown &&
           a.goBackEnabled == b.goBackEnabled && a.closeShown == b.closeShown &&
           a.progressShown == b.progressShown && a.text == b.text && a.boldBlocks == b.boldBlocks;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PageState.
void PrintTo(const PageState &state, std::ostream *out)
{
    auto yes = [](bool value) { return value ? "yes" : "no"; };
    const std::string bold = state.boldBlocks.join(" | ").toStdString();
    *out << "\n  step " << state.checkedStep.toStdString() << ", enabled ["
         << state.enabledSteps.join(", ").toStdString() << "]\n  title \""
         << state.title.toStdString() << "\", Continue \"" << state.caption.toStdString()
         << "\" shown " << yes(state.continueShown) << ", Go Back enabled "
         << yes(state.goBackEnabled) << ", Close shown " << yes(state.closeShown)
         << ", progress shown " << yes(state.progressShown) << "\n  text \""
         << state.text.toStdString() << "\"\n  bold [" << bold << "]\n";
}

namespace Page {

PageState introduction()
{
    return page("introButtonInfo", false, "Welcome to the BKS 5.0v3 Uninstaller", "Continue",
                "Welcome to The Brellin's Mac OS X Uninstallation Program. You will be guided "
                "through the steps necessary to uninstall this software.\nBKS 5.0v3",
                {"BKS 5.0v3"});
}

PageState importantInformation()
{
    return page("readMeButtonInfo", true, "Important Information", "Continue",
                "IMPORTANT\nRemoving BKS 5.0 will stop and uninstall the floating license server "
                "on this machine. This will automatically withdraw any licenses being used on "
                "this network.",
                {"IMPORTANT"});
}

PageState authentication()
{
    return page("authenticateButtonInfo", true, "Authentication", "Authenticate",
                "Administrator privileges required\nRemoving BKS 5.0 requires administrator "
                "privileges, please enter a username and password with administrator "
                "privileges.",
                {"Administrator privileges required"});
}

PageState uninstall()
{
    return page("uninstallButtonInfo", true, "Uninstall", "Uninstall",
                "To permanently remove Brellin Keystane 5.0 from this machine press "
                "'Uninstall'.",
                {});
}

PageState finishUp()
{
    return endPage("finishUpButtonInfo", false, "Uninstall",
                   "The software was successfully uninstalled",
                   {"The software was successfully uninstalled"});
}

PageState authenticationFailure()
{
    // Go Back is enabled here, unlike on the other end pages, since the text sends the user back a
    // step.
    return endPage("uninstallButtonInfo", true, "Uninstall Error",
                   "Authentication Failure\nYour authentication has timed out, return to the "
                   "'Authenticate' step and try again. Please contact support@brellin.example "
                   "for further assistance.",
                   {"Authentication Failure"});
}

PageState uninstallerCorrupt()
{
    return endPage("uninstallButtonInfo", false, "Uninstall Error",
                   "Uninstaller is corrupt!\nThe removal of Brellin Keystane 5.0 from this "
                   "machine has failed. Please contact support@brellin.example for assistance.",
                   {"Uninstaller is corrupt!"});
}

PageState removalFailed()
{
    return endPage("uninstallButtonInfo", false, "Uninstall Error",
                   "The removal of Brellin Keystane 5.0 from this machine has failed. Please "
                   "contact support@brellin.example for assistance.",
                   {});
}

PageState scriptFailed(const QString &output, const QString &ending)
{
    PageState state = removalFailed();
    // Output "a" with ending "b" gives "a", an empty line, "b" and then the failure text; with no
    // output the text starts at "b".
    state.text = (output.isEmpty() ? QString() : output + "\n\n") + ending + "\n" + state.text;
    // Bold text is compared paragraph by paragraph, so ending must be a single line.
    state.boldBlocks = QStringList{ending};
    return state;
}

} // namespace Page

WorkingDirectory::WorkingDirectory(const std::string &path)
{
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer))
        throw std::runtime_error("getcwd failed");
    // Kept before the change, as the destructor needs the old folder. If either call fails, the
    // constructor throws and the directory stays as it was.
    previous = buffer;
    if (chdir(path.c_str()) != 0)
        throw std::runtime_error("chdir failed: " + path);
}

WorkingDirectory::~WorkingDirectory()
{
    // A destructor should not throw, so a failed return is recorded as a test failure.
    if (chdir(previous.c_str()) != 0)
        ADD_FAILURE() << "could not return to " << previous;
}

// Relies on folder being declared before workingDirectory: it exists when its path is entered, and
// the process leaves it before it is destroyed.
PackageFolder::PackageFolder() : workingDirectory(folder.path())
{
    mkdir(folder.file("bin").c_str(), 0755);
}

void PackageFolder::writeScript(const std::string &body)
{
    BrellinTest::writeFile(folder.file("bin/uninstall.sh"), "#!/bin/sh\n" + body, 0755);
}

void WizardTest::TearDown()
{
    // Destroyed here and not with the fixture's members, so that the check below can see what is
    // left.
    wizard.reset();
    // No event loop is running to carry out deleteLater, so objects waiting for it would still be
    // counted below.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window outlived the test";
}

} // namespace UninstallerTest
