#include "tests/Uninstaller/wizardprobe.h"

#include <QApplication>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace UninstallerTest {
namespace {

using BrellinTest::ScriptedAgent;

enum class Setup {
    Script,          // bin/uninstall.sh as given, the real helper
    NoScript,        // no bin/uninstall.sh, a helper that records being started
    RecordingHelper, // the script, started through that recording helper
    NoHelper,        // no helper next to the executable
    RightsLapsed,    // rights gone at Uninstall and the dialog cancelled
};

struct RunCase
{
    const char *name;
    Setup setup;
    // The body of bin/uninstall.sh; not used when the setup is NoScript.
    const char *script;
    PageState (*expected)();
};

void PrintTo(const RunCase &run, std::ostream *out)
{
    *out << run.name;
}

class RunTest : public WizardTest
{
protected:
    void runFromUninstallPage()
    {
        // A fatal failure in goToUninstall returns from this function before the click, so no run
        // is started from the wrong page.
        ASSERT_NO_FATAL_FAILURE(wizard->goToUninstall());
        wizard->clickContinue();
        EXPECT_EQ(BrellinTest::zombieChildren(), 0) << "the helper was not reaped";
    }

    QStringList paragraphs() const
    {
        // Walks the blocks one by one, so that empty paragraphs show up as empty strings.
        QStringList texts;
        const QTextDocument *document = wizard->textBox->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            texts << block.text();
        return texts;
    }

    PackageFolder package;
};

class RunEndTest : public RunTest, public ::testing::WithParamInterface<RunCase>
{
};

TEST_P(RunEndTest, EndsOnItsPage)
{
    const RunCase &run = GetParam();
    BrellinTest::TempDir helperFolder;
    std::unique_ptr<ExecutableFolder> executable;
    // The recording helper touches "$0.started", which is this path when it is started from its
    // own folder. It then execs its arguments, so the script runs as usual.
    const std::string startedMarker = helperFolder.file("Trenvask.started");
    if (run.setup == Setup::NoScript || run.setup == Setup::RecordingHelper) {
        BrellinTest::writeFile(helperFolder.file("Trenvask"),
                               "#!/bin/sh\ntouch \"$0.started\"\nexec \"$@\"\n", 0755);
        executable = std::make_unique<ExecutableFolder>(helperFolder.path());
    }
    // The same folder, but with nothing written into it, so the lookup finds no helper.
    if (run.setup == Setup::NoHelper)
        executable = std::make_unique<ExecutableFolder>(helperFolder.path());
    if (run.setup != Setup::NoScript)
        package.writeScript(run.script);

    ASSERT_NO_FATAL_FAILURE(wizard->goToUninstall());
    // Getting to the Uninstall page already takes an authentication, so only dialogs after this
    // point belong to the run.
    const int dialogsBefore = agent.dialogsShown();
    // The rights must lapse only now; earlier, the wizard could not have reached the Uninstall
    // page with a cancelled dialog.
    if (run.setup == Setup::RightsLapsed) {
        agent.lapse();
        agent.setDialogAnswer(ScriptedAgent::Cancel);
    }
    wizard->clickContinue();

    EXPECT_EQ(pageState(*wizard), run.expected());
    EXPECT_EQ(BrellinTest::zombieChildren(), 0) << "the helper was not reaped";
    // Rights that still hold must not cause a second question; only the lapsed ones bring up a
    // dialog.
    EXPECT_EQ(agent.dialogsShown() - dialogsBefore, run.setup == Setup::RightsLapsed ? 1 : 0);
    if (run.setup == Setup::NoScript || run.setup == Setup::RecordingHelper) {
        // With NoScript the marker must be absent: the missing script has to be noticed before the
        // helper is started.
        EXPECT_EQ(access(startedMarker.c_str(), F_OK) == 0, run.setup == Setup::RecordingHelper)
            << "whether the helper was started";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunEndTest,
    ::testing::Values(
        RunCase{"ScriptMissing", Setup::NoScript, "", Page::uninstallerCorrupt},
        RunCase{"HelperMissing", Setup::NoHelper, "exit 0\n", Page::removalFailed},
        RunCase{"RightsLapsedAndDialogCancelled", Setup::RightsLapsed, "exit 0\n",
                Page::authenticationFailure},
        RunCase{"SilentScript", Setup::Script, "exit 0\n", Page::finishUp},
        RunCase{"SilentScriptThroughRecordingHelper", Setup::RecordingHelper, "exit 0\n",
                Page::finishUp},
        RunCase{"ChattyScript", Setup::Script,
                "echo 'Stopping the licence server'\necho 'Removing files'\n", Page::finishUp},
        // Far more than a pipe holds: the run must read while the script writes.
        RunCase{"HalfAMegabyteOfOutput", Setup::Script,
                "yes 'a line of output that is long enough to make eighty bytes with its feed.'"
                " | head -n 6700\n",
                Page::finishUp},
        RunCase{"FailingScript", Setup::Script,
                "echo 'Removing files'\necho 'rm: denied'\nexit 3\n",
                [] {
                    return Page::scriptFailed("Removing files\nrm: denied",
                                              "The uninstall script ended with exit status 3.");
                }},
        RunCase{"FailingSilentScript", Setup::Script, "exit 1\n",
                [] {
                    return Page::scriptFailed("", "The uninstall script ended with exit status 1.");
                }},
        RunCase{"ScriptEndedBySignal", Setup::Script, "echo 'Stopping'\nkill -TERM $$\n",
                [] {
                    return Page::scriptFailed("Stopping",
                                              "The uninstall script was stopped by signal 15.");
                }}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return info.param.name; });

TEST_F(RunTest, ScriptThatCannotBeStartedFailsTheRemoval)
{
    package.writeScript("exit 0\n");
    chmod("bin/uninstall.sh", 0644);
    runFromUninstallPage();
    // The helper reports it on standard error, which the pane does not show.
    EXPECT_EQ(pageState(*wizard),
              Page::scriptFailed("", "The uninstall script ended with exit status 126."));
}

TEST_F(RunTest, EveryPieceReadBecomesItsOwnParagraph)
{
    // A failing end keeps the output in the pane, where its paragraphs can be read.
    package.writeScript("head -c 5000 /dev/zero | tr '\\0' x; echo\n"
                        "echo\n"
                        "printf 'caf\\351\\n'\n"
                        "echo '<b>not markup</b> &amp; <br>'\n"
                        "printf 'last line without a feed'\n"
                        "exit 1\n");
    runFromUninstallPage();

    // A piece ends at a line feed or after 4095 characters, so the 5000 x's give 4095 and 905. The
    // empty line keeps its own paragraph, octal 351 is byte 0xe9 read as Latin-1, markup stays
    // literal, and the last line counts without a feed.
    const QStringList expected{QString(4095, 'x'),
                               QString(905, 'x'),
                               QString(),
                               QString::fromLatin1("caf\xe9"),
                               "<b>not markup</b> &amp; <br>",
                               "last line without a feed"};
    // The failure text follows the output in the pane, so only the leading paragraphs are
    // compared.
    EXPECT_EQ(paragraphs().mid(0, expected.size()), expected);
}

TEST_F(RunTest, OutputBeginningWithABlankLineKeepsIt)
{
    package.writeScript("echo\necho second\nexit 1\n");
    runFromUninstallPage();
    EXPECT_EQ(paragraphs().mid(0, 2), (QStringList{QString(), "second"}));
}

TEST_F(RunTest, AuthenticatingAgainAfterTheAuthenticationFailure)
{
    package.writeScript("exit 0\n");
    ASSERT_NO_FATAL_FAILURE(wizard->goToUninstall());
    agent.lapse();
    agent.setDialogAnswer(ScriptedAgent::Cancel);
    wizard->clickContinue();
    ASSERT_EQ(pageState(*wizard), Page::authenticationFailure());

    wizard->clickGoBack();
    PageState expected = Page::authentication();
    // The Close button appears with the authentication failure and stays when the wizard goes
    // back, which sets this page apart from a first visit.
    expected.closeShown = true;
    EXPECT_EQ(pageState(*wizard), expected);

    agent.setDialogAnswer(ScriptedAgent::Authenticate);
    const int dialogsBefore = agent.dialogsShown();
    wizard->clickContinue();
    // The lapsed rights have to be granted anew, so this Continue must ask exactly once more; the
    // run afterwards uses that grant.
    EXPECT_EQ(agent.dialogsShown(), dialogsBefore + 1);
    expected = Page::uninstall();
    expected.closeShown = true;
    EXPECT_EQ(pageState(*wizard), expected);

    wizard->clickContinue();
    EXPECT_EQ(pageState(*wizard), Page::finishUp());
}

TEST_F(RunTest, EndPagesIgnoreContinueAndGoBack)
{
    package.writeScript("exit 0\n");
    runFromUninstallPage();
    // The slots are called directly, so the test does not depend on whether the end page still
    // offers the buttons.
    wizard->continueAction();
    wizard->goBackAction();
    EXPECT_EQ(pageState(*wizard), Page::finishUp());
}

TEST_F(RunTest, CloseAfterFinishUpEndsTheProgramWithZero)
{
    package.writeScript("exit 0\n");
    runFromUninstallPage();
    ASSERT_TRUE(wizard->closeButton->isVisible());
    // The timer fires once the event loop below is running; a click before exec could not end a
    // loop that has not started.
    QTimer::singleShot(0, wizard.get(), [this] { wizard->closeButton->click(); });
    QTimer fallback; // ends the loop only when Close failed to
    fallback.callOnTimeout(qApp, [] { QApplication::exit(99); });
    fallback.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
}

} // namespace
} // namespace UninstallerTest
