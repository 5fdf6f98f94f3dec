#include "Uninstaller/BKSUninstaller.h"

#include "Core/Base/settings.h"
#include "Core/Base/stringtools.h"
#include "Core/Licensing/adminrights.h"
#include "Platform/childprocess.h"
#include "Uninstaller/StrayInputDrain.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

using namespace Brellin;

namespace {

const char uninstallScript[] = "./bin/uninstall.sh";

std::string versionText()
{
    return toString(5) + "." + toString(0);
}

// The version with its release suffix, "5.0v3"; only the introduction shows it, the other pages
// use the plain "5.0".
std::string releaseText()
{
    return versionText() + "v3";
}

// text is inserted as markup without escaping, so a caller passing '<' or '&' must escape them
// first.
std::string boldParagraph(const std::string &text)
{
    return "<p class=\"p1\"><b>" + text + "</b></p>";
}

// heading: markup that goes before the failure text, inside the body.
std::string removalFailedHtml(const std::string &heading = std::string())
{
    return "<body>" + heading + " The removal of Brellin Keystane " + versionText() +
           " from this machine has failed.\n\nPlease contact " + Settings::supportAddress +
           " for assistance.";
}

// How the helper (and so the script) ended, in words for the failure page.
std::string endingText(int waitStatus)
{
    const std::string script = "The uninstall script ";
    // -1 stands for a result that could not be had, so it is ruled out before the wait macros read
    // the value. A script that calls exit 3 gives "ended with exit status 3."; one killed by
    // SIGKILL gives "was stopped by signal 9."
    if (waitStatus != -1 && WIFSIGNALED(waitStatus))
        return script + "was stopped by signal " + toString(WTERMSIG(waitStatus)) + ".";
    if (waitStatus != -1 && WIFEXITED(waitStatus))
        return script + "ended with exit status " + toString(WEXITSTATUS(waitStatus)) + ".";
    return "The uninstall script's result could not be learned.";
}

// Only a normal exit with status 0 counts; a signal or an unknown result (-1) leads to the failure
// page.
bool succeeded(int waitStatus)
{
    return waitStatus != -1 && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
}

// Closes the helper's output and reaps exactly that helper; its wait status, or -1.
int finishHelper(FILE *pipe, pid_t pid)
{
    // Closed before the wait: a helper that is still writing then gets a broken pipe, instead of
    // blocking on a full one while we wait for it.
    fclose(pipe);
    return Platform::waitForChild(pid);
}

QFont boldFont()
{
    QFont font = QApplication::font();
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

// The image must be registered as a resource by now, since its size sets the scene's rectangle
// here and the window's fixed size in setupView.
BKSUninstaller::BKSUninstaller(QWidget *parent) : QGraphicsView(parent)
{
    background.load(QStringLiteral(":/icons/images/BKSBackground.png"));
    scene.setSceneRect(0.0, 0.0, background.width(), background.height());
    scene.setItemIndexMethod(QGraphicsScene::NoIndex);
}

// The widgets need no delete here: they are children of this view, some from their constructor and
// the rest through setLayout, and Qt deletes children with their parent.
BKSUninstaller::~BKSUninstaller() = default;

void BKSUninstaller::setupView()
{
    setScene(&scene);
    setRenderHint(QPainter::Antialiasing);
    setBackgroundBrush(QBrush(background));
    // The background does not change, so it is painted once into a cache and repaints copy from
    // there.
    setCacheMode(QGraphicsView::CacheBackground);
    setWindowTitle(tr(("Uninstall Brellin Keystane " + versionText()).c_str()));
    setFixedSize(background.size());
    // The scene is exactly the window's size: without a frame it fits the viewport, and
    // scroll bars would only cover the pages laid over it.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Creates the widgets, nests the layouts and ends on the first page. The steps and buttons are
// made without a parent; setLayout gives them this view as parent. Sharing one parent is also what
// makes the radio buttons exclude each other, and the wizard relies on exactly one being checked.
void BKSUninstaller::buildUi()
{
    textBox = new QTextEdit(this);
    textBox->setObjectName(tr("textBox"));
    textBox->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    textBox->setReadOnly(true);

    const QFont bold = boldFont();
    auto makeStep = [&bold](const char *name, const QString &text) {
        auto *step = new QRadioButton(text);
        step->setObjectName(tr(name));
        step->setFont(bold);
        return step;
    };
    introButton = makeStep("introButtonInfo", tr("Introduction"));
    introButton->setChecked(true);
    readMeButton = makeStep("readMeButtonInfo", tr("Read Me"));
    authenticateButton = makeStep("authenticateButtonInfo", tr("Authenticate"));
    uninstallButton = makeStep("uninstallButtonInfo", tr("Uninstall"));
    finishUpButton = makeStep("finishUpButtonInfo", tr("Finish Up"));
    // A disabled step cannot be clicked, so the user cannot jump ahead; showStep enables a step
    // when its page is reached.
    for (QRadioButton *step : {readMeButton, authenticateButton, uninstallButton, finishUpButton})
        step->setEnabled(false);

    closeButton = new QPushButton(tr("Close"));
    closeButton->setFixedWidth(100);
    // Hidden until the wizard has come to an end, good or bad: showFinishUp, showErrorPage and
    // showScriptFailure show it.
    closeButton->hide();
    connect(closeButton, &QPushButton::clicked, qApp, &QCoreApplication::quit);
    continueButton = new QPushButton(tr("Continue"));
    continueButton->setFixedWidth(120);
    connect(continueButton, &QPushButton::clicked, this, &BKSUninstaller::continueAction);
    goBackButton = new QPushButton(tr("Go Back"));
    goBackButton->setFixedWidth(120);
    connect(goBackButton, &QPushButton::clicked, this, &BKSUninstaller::goBackAction);

    titleLabel = new QLabel(this);
    QFont titleFont = bold;
    titleFont.setPointSize(14);
    titleLabel->setFont(titleFont);

    auto *progLabel = new QLabel(tr("Uninstalling..."), this);
    // No member points at the label or the bar; setProgressVisible finds both by these object
    // names, so the names must match there.
    progLabel->setObjectName(tr("progLabel"));
    progLabel->hide();
    auto *progDisplay = new QProgressBar(this);
    progDisplay->setObjectName(tr("progDisplay"));
    // With the minimum also 0, the bar shows a busy indicator instead of a percentage, as the
    // script reports no progress.
    progDisplay->setMaximum(0);
    progDisplay->hide();

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(goBackButton);
    buttonRow->addWidget(continueButton);
    buttonRow->addWidget(closeButton);

    auto *stepsColumn = new QVBoxLayout;
    stepsColumn->addSpacing(50);
    stepsColumn->setSpacing(20);
    for (QRadioButton *step :
         {introButton, readMeButton, authenticateButton, uninstallButton, finishUpButton})
        stepsColumn->addWidget(step);
    stepsColumn->addStretch();

    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(progLabel);
    progressRow->addWidget(progDisplay);

    auto *pageColumn = new QVBoxLayout;
    pageColumn->addWidget(titleLabel);
    pageColumn->addWidget(textBox);
    pageColumn->addLayout(progressRow);

    auto *grid = new QGridLayout;
    grid->addLayout(stepsColumn, 0, 0);
    grid->addLayout(pageColumn, 0, 1);

    auto *windowLayout = new QVBoxLayout;
    windowLayout->addLayout(grid);
    windowLayout->addLayout(buttonRow);
    setLayout(windowLayout);

    // Comes last because showStep touches the step buttons, goBackButton, titleLabel and textBox,
    // which must all exist.
    showIntroduction();
}

// Makes step the only enabled and checked one and fills in the page. Checking it unchecks the
// previous step, and that alone moves the wizard, since continueAction and goBackAction look at
// nothing else. The label of continueButton is left to the callers.
void BKSUninstaller::showStep(QRadioButton *step, bool goBackEnabled, const QString &title,
                              const QString &html)
{
    for (QRadioButton *other :
         {introButton, readMeButton, authenticateButton, uninstallButton, finishUpButton}) {
        if (other != step)
            other->setEnabled(false);
    }
    goBackButton->setEnabled(goBackEnabled);
    step->setEnabled(true);
    step->setChecked(true);
    titleLabel->setText(title);
    textBox->setHtml(html);
    textBox->setReadOnly(true);
}

void BKSUninstaller::showIntroduction()
{
    const std::string html = "Welcome to The Brellin's Mac OS X Uninstallation Program."
                             " You will be guided through the steps necessary to uninstall this"
                             " software." +
                             boldParagraph("BKS " + releaseText());
    showStep(introButton, false,
             tr(("Welcome to the BKS " + releaseText() + " Uninstaller").c_str()),
             tr(html.c_str()));
}

void BKSUninstaller::showImportantInformation()
{
    // Needed on the way back from the authentication page, which has relabelled the button. The
    // introduction needs no such line, as it is reached only from here or at the start.
    continueButton->setText(tr("Continue"));
    const std::string html = boldParagraph("IMPORTANT") + "Removing BKS " + versionText() +
                             " will stop and uninstall the floating license server on this"
                             " machine. This will automatically withdraw any licenses being used"
                             " on this network.";
    showStep(readMeButton, true, tr("Important Information"), tr(html.c_str()));
}

void BKSUninstaller::showAuthentication()
{
    continueButton->setText(tr("Authenticate"));
    // After a timed-out authentication showErrorPage has hidden the button; Go Back leads here,
    // and without this line the user could not go on.
    continueButton->show();
    const std::string html = "<body>" + boldParagraph("Administrator privileges required") +
                             "Removing BKS " + versionText() +
                             " requires administrator privileges, please enter a username and"
                             " password with administrator privileges.</body>";
    showStep(authenticateButton, true, tr("Authentication"), tr(html.c_str()));
}

void BKSUninstaller::showUninstall()
{
    continueButton->setText(tr("Uninstall"));
    const std::string html = "<body>To permanently remove Brellin Keystane " + versionText() +
                             " from this machine press 'Uninstall'.</body>";
    showStep(uninstallButton, true, tr("Uninstall"), tr(html.c_str()));
}

void BKSUninstaller::continueAction()
{
    if (introButton->isChecked()) {
        showImportantInformation();
    } else if (readMeButton->isChecked()) {
        showAuthentication();
    } else if (authenticateButton->isChecked()) {
        // A refusal leaves the page as it is: the system's dialog was the feedback.
        if (authenticateAdmin(true))
            showUninstall();
        // The password dialog held the window: a second click on Authenticate would
        // press Uninstall, which now stands in its place, and start the removal.
        StrayInputDrain::discardFor(*this);
    } else if (uninstallButton->isChecked()) {
        runUninstall();
        // The run held the window (the script, or the password dialog before it): input
        // given meanwhile was meant for the Uninstall page, and a second click on
        // Uninstall would press Close, which now stands in its place.
        StrayInputDrain::discardFor(*this);
    }
}

// The introduction and the finishing step have no branch, so nothing happens there. After a
// timed-out authentication the uninstall step is still checked, which is why Go Back then leads to
// the authentication page.
void BKSUninstaller::goBackAction()
{
    if (readMeButton->isChecked())
        showIntroduction();
    else if (authenticateButton->isChecked())
        showImportantInformation();
    else if (uninstallButton->isChecked())
        showAuthentication();
}

// True only if the user has admin rights, an authorization reference and a helper path exist, and
// the right to execute that helper is granted. Each test guards the next, so hasToolRight gets a
// usable reference and path.
bool BKSUninstaller::authenticateAdmin(bool interactive)
{
    if (!Licensing::hasAdminRights(interactive))
        return false;
    AuthorizationRef *reference = Licensing::adminAuthorizationRef(interactive);
    if (!reference)
        return false;
    const std::string toolPath = Licensing::helperToolPath();
    if (toolPath.empty())
        return false;
    return hasToolRight(reference, toolPath);
}

// Asks the system for the right to execute exactly this tool. The flags allow a dialog, so the
// call may wait for the user.
bool BKSUninstaller::hasToolRight(AuthorizationRef *reference, const std::string &toolPath)
{
    if (toolPath.empty() || !reference)
        return false;
    // The right's value is the tool's path, its length counted without the terminating zero. The
    // cast only satisfies the field's type; item points into toolPath, which outlives the call.
    AuthorizationItem item{kAuthorizationRightExecute, std::strlen(toolPath.c_str()),
                           const_cast<char *>(toolPath.c_str()), 0};
    const AuthorizationRights rights{1, &item};
    const AuthorizationFlags flags = kAuthorizationFlagInteractionAllowed |
                                     kAuthorizationFlagExtendRights |
                                     kAuthorizationFlagPreAuthorize;
    // No list of granted rights is requested, so the status alone is the answer.
    return AuthorizationCopyRights(*reference, &rights, nullptr, flags, nullptr) ==
           errAuthorizationSuccess;
}

void BKSUninstaller::setProgressVisible(bool visible)
{
    if (auto *label = findChild<QLabel *>(QStringLiteral("progLabel")))
        label->setVisible(visible);
    if (auto *bar = findChild<QProgressBar *>(QStringLiteral("progDisplay")))
        bar->setVisible(visible);
}

// Runs the removal and shows its outcome. Each check that fails shows an error page and returns
// before the next stage begins; once the helper has started, its wait status decides.
void BKSUninstaller::runUninstall()
{
    setProgressVisible(true);
    textBox->clear();

    AuthorizationRef *reference = Licensing::adminAuthorizationRef(true);
    const std::string toolPath = Licensing::helperToolPath();
    // Asked again because the right may have lapsed since the authentication page. This also
    // covers a null reference and an empty path, so *reference below can be used.
    if (!hasToolRight(reference, toolPath)) {
        showErrorPage(tr(("<body>" + boldParagraph("Authentication Failure") +
                          "Your authentication has timed out, return to the 'Authenticate' step"
                          " and try again.\n\nPlease contact " +
                          Settings::supportAddress + " for further assistance.")
                             .c_str()),
                      true);
        return;
    }

    // From here on there is no way back: the error pages below pass false, showScriptFailure
    // disables the button as well and showFinishUp leaves it as it is.
    goBackButton->setEnabled(false);

    struct stat scriptStatus;
    // Checked before the helper starts, so that a script that cannot be found gets its own message
    // instead of a general failure.
    if (stat(uninstallScript, &scriptStatus) != 0) {
        showErrorPage(tr(("<body>" + boldParagraph("Uninstaller is corrupt!") +
                          " The removal of Brellin Keystane " + versionText() +
                          " from this machine has failed.\n\nPlease contact " +
                          Settings::supportAddress + " for assistance.")
                             .c_str()),
                      false);
        return;
    }

    std::string script = uninstallScript;
    // The array holds only what follows the tool's own path and ends with a null pointer. Its
    // elements are char *, hence the modifiable copy in script.
    char *arguments[] = {script.data(), nullptr};
    FILE *pipe = nullptr;
    const OSStatus started = AuthorizationExecuteWithPrivileges(
        *reference, toolPath.c_str(), kAuthorizationFlagDefaults, arguments, &pipe);
    // Without a pipe there is neither output to read nor a key for the process id, so that counts
    // as a failure too. A pipe that came with an error is still closed and its helper reaped.
    if (started != errAuthorizationSuccess || !pipe) {
        if (pipe)
            finishHelper(pipe, AuthorizationTakeProcessId(pipe));
        showErrorPage(tr(removalFailedHtml().c_str()), false);
        return;
    }
    // Learned now: the pipe is the key, and it is gone once closed.
    const pid_t helper = AuthorizationTakeProcessId(pipe);

    // Keeps each line of output on one line; showScriptFailure turns wrapping on again for its
    // message.
    textBox->setLineWrapMode(QTextEdit::NoWrap);
    // Returns when the output ends. Reading comes before the wait, since a helper with more output
    // than the pipe holds could not finish until someone read it.
    copyOutput(pipe);
    const int waitStatus = finishHelper(pipe, helper);

    if (succeeded(waitStatus))
        showFinishUp();
    else
        showScriptFailure(waitStatus);
}

// Replaces the text box's content with the output, read piece by piece until end of file or a read
// error other than an interruption.
void BKSUninstaller::copyOutput(FILE *pipe)
{
    // One edit block without undo history, emptied inside the block: the change then
    // covers the whole document, which Qt lays out lazily as for setPlainText, instead
    // of laying out every line at once. Pieces go in as plain text: output is no markup.
    QTextDocument *document = textBox->document();
    const bool undoWasEnabled = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    document->clear();
    bool firstPiece = true;

    char line[4096];
    for (;;) {
        // fgets reads at most 4095 bytes, so a longer line arrives in pieces: one of 5000
        // characters becomes two paragraphs, of 4095 and 905.
        if (!fgets(line, sizeof line, pipe)) {
            // A signal can interrupt the read. The error flag has to be cleared before trying
            // again; otherwise the rest of the output would be lost.
            if (ferror(pipe) && errno == EINTR) {
                clearerr(pipe);
                continue;
            }
            break;
        }
        size_t length = std::strlen(line);
        // The paragraph break takes the newline's place, so an empty line becomes an empty
        // paragraph. The length test matters when a piece starts with a zero byte: strlen is then
        // 0 and there is no last character to look at.
        if (length > 0 && line[length - 1] == '\n')
            --length;
        // The break goes before every piece but the first, so three pieces get two breaks and no
        // empty paragraph trails at the end.
        if (!firstPiece)
            cursor.insertBlock();
        firstPiece = false;
        // Latin-1 maps each byte to one character, so no byte is rejected and a cut after 4095
        // bytes cannot split a character.
        cursor.insertText(QString::fromLatin1(line, static_cast<qsizetype>(length)));
    }

    cursor.endEditBlock();
    document->setUndoRedoEnabled(undoWasEnabled);
}

// Closes the wizard after a script that ended with status 0. The script's output is replaced by
// the success message.
void BKSUninstaller::showFinishUp()
{
    setProgressVisible(false);
    for (QRadioButton *step : {introButton, readMeButton, authenticateButton, uninstallButton})
        step->setEnabled(false);
    finishUpButton->setEnabled(true);
    // This unchecks the uninstall step, so neither continueAction nor goBackAction finds a branch
    // to take any more.
    finishUpButton->setChecked(true);
    continueButton->hide();

    textBox->setHtml(
        tr(("<body>" + boldParagraph("The software was successfully uninstalled") + "</body>")
               .c_str()));
    textBox->setReadOnly(true);
    closeButton->show();
}

// Ends the run with a page of its own and leaves the checked step alone. With goBackEnabled,
// goBackAction therefore still knows the uninstall step and can return to the authentication page.
void BKSUninstaller::showErrorPage(const QString &html, bool goBackEnabled)
{
    titleLabel->setText(tr("Uninstall Error"));
    textBox->setHtml(html);
    textBox->setReadOnly(true);
    setProgressVisible(false);
    continueButton->hide();
    closeButton->show();
    goBackButton->setEnabled(goBackEnabled);
}

void BKSUninstaller::showScriptFailure(int waitStatus)
{
    // The script's output stays above the failure text: it is what tells the
    // administrator what was removed and what went wrong.
    titleLabel->setText(tr("Uninstall Error"));
    textBox->setLineWrapMode(QTextEdit::WidgetWidth);
    QTextCursor cursor(textBox->document());
    cursor.movePosition(QTextCursor::End);
    // The first break ends the last line of output and the second leaves an empty line before the
    // message. A script that printed nothing gets neither, so the message starts at the top.
    if (!textBox->document()->isEmpty()) {
        cursor.insertBlock();
        cursor.insertBlock();
    }
    cursor.insertHtml(tr(removalFailedHtml(boldParagraph(endingText(waitStatus))).c_str()));
    textBox->setReadOnly(true);
    // cursor above is separate from the one the text box shows. The box's own cursor must go to
    // the end too, or long output would leave the message out of view.
    textBox->moveCursor(QTextCursor::End);
    textBox->ensureCursorVisible();
    setProgressVisible(false);
    continueButton->hide();
    closeButton->show();
    goBackButton->setEnabled(false);
}
