/*
 * The tests show the licensing error dialog and check how the result code and texts given to
 * showError decide its title, help page, buttons and size. One dialog is reused for several
 * reports in some tests, to prove what is reset between them and what is kept. showError returns
 * only when the dialog closes, so an answer has to be queued on the watcher first. The watcher's
 * record then holds what was on screen, while the dialog's own widgets show the state left behind.
 */
#include "ServerUtility/BrErrorMsg.h"

#include "ServerUtility/helppages.h"
#include "tests/ServerUtility/windowprobe.h"
#include "tests/support/testenvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <memory>

namespace ServerUtilityTest {
namespace {

using BrellinTest::ScopedEnv;
using BrellinTest::TempDir;

// The dialog as the common dialog base makes it, with help pages of no installation.
class ErrorDialogTest : public GuiTest
{
protected:
    TempDir root;
    ScopedEnv systemRoot{"BRELLIN_SYSTEM_ROOT", root.path()};
    // The owner is the dialog's Qt parent and deletes it, so the raw dialog pointer below must not
    // be deleted separately. It is declared before the dialog because the dialog is constructed
    // with it.
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    BrErrorMsg *dialog = new BrErrorMsg(owner.get());
    ModalWatcher watcher;

    // The lookup searches all descendants by object name and gives null if none matches, so
    // renaming a widget in the dialog breaks these tests.
    QPushButton *button(const char *name) { return dialog->findChild<QPushButton *>(name); }
    QTextBrowser *pane(const char *name) { return dialog->findChild<QTextBrowser *>(name); }
    void TearDown() override
    {
        // Destroys the dialog together with its owner while the fixture is still whole, before the
        // base class tears down. The dialog pointer is dangling from here on.
        owner.reset();
        GuiTest::TearDown();
    }
};

TEST_F(ErrorDialogTest, Tree)
{
    EXPECT_EQ(dialog->objectName(), "errorMsgBox");
    EXPECT_EQ(dialog->windowTitle(), "Brellin Licensing Error");
    EXPECT_EQ(dialog->minimumSize(), QSize(450, 150));
    EXPECT_EQ(dialog->parentWidget(), owner.get());
    ASSERT_NE(dialog->findChild<QLabel *>("errorMsgSimple"), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>("errorMsgSimple")->text(), "Error.");
    EXPECT_FALSE(dialog->findChild<QLabel *>("errorMsgSimple")->wordWrap());

    ASSERT_NE(pane("errorMsgDetail"), nullptr);
    EXPECT_EQ(pane("errorMsgDetail")->lineWrapMode(), QTextEdit::NoWrap);
    // The dialog has not been shown yet, so isVisible would be false for every child. isHidden
    // tells a pane hidden on purpose from one that will appear with the dialog.
    EXPECT_TRUE(pane("errorMsgDetail")->isHidden());
    ASSERT_NE(pane("errorMsgHelp"), nullptr);
    EXPECT_TRUE(pane("errorMsgHelp")->openExternalLinks());
    EXPECT_TRUE(pane("errorMsgHelp")->isReadOnly());
    EXPECT_TRUE(pane("errorMsgHelp")->isHidden());

    auto *column = dialog->findChild<QVBoxLayout *>("buttonBox");
    ASSERT_NE(column, nullptr);
    ASSERT_EQ(column->count(), 3);
    const char *order[] = {"errorMsgBoxOk", "errorMsgBoxDetails", "errorMsgBoxHelp"};
    const char *texts[] = {"OK", "Details...", "Help ?"};
    // The layout's own order is compared, not just the presence of the buttons. Equal minimum and
    // maximum widths fix each button at 100 pixels whatever its text.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(column->itemAt(i)->widget(), button(order[i])) << order[i];
        EXPECT_EQ(button(order[i])->text(), texts[i]);
        EXPECT_EQ(button(order[i])->minimumWidth(), 100);
        EXPECT_EQ(button(order[i])->maximumWidth(), 100);
    }
    EXPECT_TRUE(button("errorMsgBoxOk")->isDefault());
    EXPECT_TRUE(button("errorMsgBoxDetails")->isHidden());
    EXPECT_FALSE(button("errorMsgBoxHelp")->isHidden());
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold only letters and digits.
struct CodeCase
{
    const char *name;
    int code;
    const char *title;
    const char *heading;
};

class ErrorDialogByCode : public ErrorDialogTest, public testing::WithParamInterface<CodeCase>
{
};

TEST_P(ErrorDialogByCode, TitleAndHelpPage)
{
    const CodeCase &row = GetParam();
    // Queued before showError, which would otherwise wait on an unanswered dialog.
    watcher.expectErrorDialog();
    EXPECT_EQ(dialog->showError(row.code, QString("Something failed."), QString()),
              QDialog::Accepted);

    ASSERT_EQ(watcher.seen().size(), 1u);
    const SeenDialog &seen = watcher.seen()[0];
    EXPECT_EQ(seen.title, row.title);
    EXPECT_EQ(seen.text, "Something failed.");
    EXPECT_TRUE(seen.helpButtonShown);
    // The details text is empty, so its button is not offered, while the help button is.
    EXPECT_FALSE(seen.detailsButtonShown);
    EXPECT_EQ(seen.helpHeading, row.heading);
    // The page is loaded into the pane for each report, but the pane stays hidden until the help
    // button is clicked.
    EXPECT_TRUE(pane("errorMsgHelp")->isHidden());
}

const char report[] = "Brellin Licensing Report";
const char error[] = "Brellin Licensing Error";
const char manual[] = "Starting, Stopping and Re-reading the License Server Manually";
const char authentication[] = "Authentication Failure";
// Compared letter for letter with the heading of the page, so the spelling here has to match it.
const char unknown[] = "Unkown Error";

// Just two codes, the missing and the obsolete server, are titled as a report; the rest are
// errors. Codes without a page of their own, such as -4963, get the unknown heading. Zero is one
// of these and is not the same as ResultOk, which has the report title in the next test.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorDialogByCode,
    testing::Values(
        CodeCase{"CustomError", ResultCustomError, error, unknown},
        CodeCase{"NotRoot", ResultNotRoot, error, authentication},
        CodeCase{"ServiceConnectFailed", ResultServiceConnectFailed, error, manual},
        CodeCase{"ServerStartFailed", ResultServerStartFailed, error, manual},
        CodeCase{"ServerStopFailed", ResultServerStopFailed, error, manual},
        CodeCase{"ServerNotRunning", ResultServerNotRunning, error, manual},
        CodeCase{"ServerNotInstalled", ResultServerNotInstalled, report,
                 "The Brellin FLEXlm Server was not found on this machine"},
        CodeCase{"ServerCommandFailed", ResultServerCommandFailed, error, manual},
        CodeCase{"ServerStatusUnverified", ResultServerStatusUnverified, error,
                 "Unable to ascertain server status"},
        CodeCase{"RereadLaunchFailed", ResultRereadLaunchFailed, error, manual},
        CodeCase{"InsufficientPrivileges", ResultInsufficientPrivileges, error, authentication},
        CodeCase{"HelperToolMissing", ResultHelperToolMissing, error, "Internal Error"},
        CodeCase{"ElevatedExecFailed", ResultElevatedExecFailed, error, authentication},
        CodeCase{"DestinationWriteFailed", ResultDestinationWriteFailed, error,
                 "Failed to open file in write mode"},
        CodeCase{"ServerObsolete", ResultServerObsolete, report,
                 "The Brellin FLEXlm Server that was found on this machine is obsolete"},
        CodeCase{"CodeWithoutRow", -4963, error, unknown}, CodeCase{"Zero", 0, error, unknown}),
    [](const testing::TestParamInfo<CodeCase> &info) { return std::string(info.param.name); });

TEST_F(ErrorDialogTest, OkIsAReportWithoutHelp)
{
    watcher.expectErrorDialog();
    watcher.expectErrorDialog();
    // The first report exists to fill the help pane, so that the second can show that ResultOk
    // leaves the page alone.
    dialog->showError(ResultServerCommandFailed, QString("First."), QString());
    dialog->showError(ResultOk, QString("Second."), QString());

    ASSERT_EQ(watcher.seen().size(), 2u);
    EXPECT_EQ(watcher.seen()[1].title, report);
    EXPECT_FALSE(watcher.seen()[1].helpButtonShown);
    // The pane keeps the previous report's page.
    EXPECT_EQ(watcher.seen()[1].helpHeading, manual);
}

TEST_F(ErrorDialogTest, ByteStringsAreLatin1)
{
    watcher.expectErrorDialog();
    // Byte E9 is é and A0 a no-break space in Latin-1; read as UTF-8, neither would be valid. The
    // space and the exclamation mark also end the hex escapes, which would swallow a following hex
    // digit.
    dialog->showError(ResultServerCommandFailed, std::string("caf\xe9 \xa0!"), std::string());
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].text, QString::fromUtf8("caf\u00e9 \u00a0!"));
}

TEST_F(ErrorDialogTest, AuthenticationPageHasOneNoBreakSpace)
{
    const std::string page = Brellin::HelpPages::buildHelpPage(ResultNotRoot);
    std::string nonAscii;
    for (char byte : page) {
        // Plain char may be signed, and A0 would then be negative and fail the comparison, hence
        // the cast.
        if (static_cast<unsigned char>(byte) >= 0x80)
            nonAscii += byte;
    }
    // A lone A0 shows the page is Latin-1; in UTF-8 the same character would be the two bytes C2
    // A0.
    EXPECT_EQ(nonAscii, "\xA0");

    watcher.expectErrorDialog();
    dialog->showError(ResultNotRoot, QString("Refused."), QString());
    ASSERT_EQ(watcher.seen().size(), 1u);
    // Counted in the raw text because Qt's plain text turns no-break spaces into ordinary ones.
    EXPECT_EQ(watcher.seen()[0].helpRawText.count(QChar(0xA0)), 1);
}

TEST_F(ErrorDialogTest, SizeFollowsTheMessage)
{
    const QString wide = QString(120, 'W') + "\nsecond line";
    // setSimpleText returns the space the message needs. The dialog adds 60 each way and does not
    // go below 450 by 150: a message of 1000 by 40 gives 1060 by 150, since 40 + 60 is under the
    // minimum height.
    const QSize row = dialog->setSimpleText(wide);
    // Makes sure the message is wide enough to exceed the minimum; otherwise the width check below
    // would not test the sum.
    ASSERT_GT(row.width() + 60, 450);
    watcher.expectErrorDialog();
    watcher.expectErrorDialog();
    // The short report comes after the wide text was set above, so it also proves that the size is
    // not carried over.
    dialog->showError(ResultServerCommandFailed, QString("Short."), QString());
    dialog->showError(ResultServerCommandFailed, wide, QString());

    ASSERT_EQ(watcher.seen().size(), 2u);
    EXPECT_EQ(watcher.seen()[0].size, QSize(450, 150));
    EXPECT_EQ(watcher.seen()[1].size, QSize(row.width() + 60, std::max(row.height() + 60, 150)));
}

TEST_F(ErrorDialogTest, PanesGrowAndShrinkTheDialog)
{
    int base = 0;
    int details = 0;
    int detailsTwice = 0;
    int both = 0;
    int detailHeight = 0;
    int helpHeight = 0;
    // Heights are read between clicks while the dialog is open, since a click takes effect before
    // it returns. Details is clicked three times: open, closed, open again. With a base of 150, a
    // detail pane of 80 and a help pane of 200, the heights would be 230, 150 and finally 430.
    watcher.expect([&](QWidget *shown) {
        base = shown->height();
        button("errorMsgBoxDetails")->click();
        details = shown->height();
        detailHeight = pane("errorMsgDetail")->sizeHint().height();
        button("errorMsgBoxDetails")->click();
        detailsTwice = shown->height();
        button("errorMsgBoxDetails")->click();
        button("errorMsgBoxHelp")->click();
        both = shown->height();
        helpHeight = pane("errorMsgHelp")->sizeHint().height();
        button("errorMsgBoxOk")->click();
    });
    const QString twoLines("line one\nline two");
    dialog->showError(ResultServerCommandFailed, QString("Failed."), twoLines);

    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_TRUE(watcher.seen()[0].detailsButtonShown);
    EXPECT_EQ(details, base + detailHeight);
    EXPECT_EQ(detailsTwice, base);
    EXPECT_EQ(both, base + detailHeight + helpHeight);

    // The next report starts with both panes hidden and its own size.
    watcher.expectErrorDialog();
    // The previous report was closed with both panes open, so this one proves that showError hides
    // them and drops the added height.
    dialog->showError(ResultServerCommandFailed, QString("Again."), QString());
    ASSERT_EQ(watcher.seen().size(), 2u);
    EXPECT_FALSE(watcher.seen()[1].detailsButtonShown);
    EXPECT_EQ(watcher.seen()[1].size, QSize(450, 150));
    EXPECT_TRUE(pane("errorMsgDetail")->isHidden());
    EXPECT_TRUE(pane("errorMsgHelp")->isHidden());
}

} // namespace
} // namespace ServerUtilityTest
