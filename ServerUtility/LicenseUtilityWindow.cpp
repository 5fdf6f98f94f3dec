#include "ServerUtility/LicenseUtilityWindow.h"

#include "Core/Base/stringtools.h"
#include "Core/File/filetests.h"
#include "Core/File/regularfile.h"
#include "Core/Licensing/adminrights.h"
#include "Core/Licensing/servercontrol.h"
#include "Core/Licensing/serverpaths.h"
#include "ServerUtility/BrErrorMsg.h"
#include "ServerUtility/TaskHold.h"
#include "ServerUtility/helppages.h"
#include "ServerUtility/latin1text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <fcntl.h>

#include <cstdlib>
#include <utility>

namespace Licensing = Brellin::Licensing;

namespace {

constexpr int statusInterval = 5000;
constexpr int authenticateWidth = 140;

const char notRunningText[] =
    "The server is not running. Please use the 'Start Server' button to start the server.";
const char notInstalledText[] =
    "The brellin license server does not appear to be installed on this machine.";

// The file's lines, each ended by one line feed; false when it cannot be opened or is no
// regular file (a FIFO would never answer, a device never end).
bool readLines(const std::string &path, std::string &text)
{
    Brellin::File::RegularFile file(path, O_RDONLY);
    if (!file.isOpen())
        return false;
    text.clear();
    std::string line;
    while (file.readLine(line))
        text += line + "\n";
    return true;
}

const char *taskVerb(int task)
{
    switch (task) {
    case BrTaskThread::TaskStartServer:
        return "start";
    case BrTaskThread::TaskStopServer:
        return "stop";
    case BrTaskThread::TaskRereadLicenses:
        return "restart";
    default:
        return "";
    }
}

// Return means the default button, whichever button has the focus.
QPushButton *newButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

LicenseUtilityWindow::LicenseUtilityWindow(QWidget *parent) : BrLicenseToolsCommon(parent) {}

LicenseUtilityWindow::~LicenseUtilityWindow()
{
    // Runs before the base destructor waits for both threads; by then a virtual call reaches the
    // base's taskFinished, no longer the one here.
    stopStatusThread();
}

void LicenseUtilityWindow::buildUi()
{
    const std::string host = Licensing::hostName();

    auto *hostRow = new QHBoxLayout;
    hostRow->addWidget(new QLabel(tr("Host Name : ")));
    hostRow->addWidget(new QLabel(latin1Text(host)));
    hostRow->addStretch();

    QWidget *serverTab = buildServerTab();

    QLabel *progressLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    createProgressWidgets(progressLabel, progressBar);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(progressLabel);
    progressRow->addWidget(progressBar);

    QPushButton *quit = newButton(tr("Quit Utility"), nullptr);
    quit->setDefault(true);
    connect(quit, &QPushButton::clicked, qApp, &QApplication::quit);

    const std::string version =
        "Version " + Brellin::toString(5) + "." + Brellin::toString(0) + "v3";
    auto *versionLabel = new QLabel(latin1Text(version));
    versionLabel->setForegroundRole(QPalette::Mid);

    auto *bottomRow = new QHBoxLayout;
    bottomRow->addWidget(versionLabel);
    bottomRow->addStretch();
    bottomRow->addWidget(quit);

    auto *layout = new QVBoxLayout;
    layout->addLayout(hostRow);
    layout->addWidget(serverTab);
    layout->addLayout(progressRow);
    layout->addLayout(bottomRow);
    setLayout(layout);

    setWindowTitle(tr("Brellin Server Utility"));
}

QWidget *LicenseUtilityWindow::buildServerTab()
{
    auto *page = new QWidget(this);
    page->setObjectName(tr("servTab"));

    // Children of the page from the start, so the first refresh below finds them.
    QPushButton *start = newButton(tr("Start Server"), page);
    connect(start, &QPushButton::clicked, this, &LicenseUtilityWindow::startServer);
    start->setObjectName(tr("startServer"));

    QPushButton *stop = newButton(tr("Stop Server"), page);
    connect(stop, &QPushButton::clicked, this, &LicenseUtilityWindow::stopServer);
    stop->setObjectName(tr("stopServer"));

    QPushButton *reread = newButton(tr("Reread Licenses"), page);
    connect(reread, &QPushButton::clicked, this, &LicenseUtilityWindow::rereadLicenses);
    reread->setObjectName(tr("reread"));

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(start);
    buttonRow->addWidget(reread);
    buttonRow->addWidget(stop);

    auto *clock = new QTimer(this);
    clock->setObjectName(tr("statusClock"));
    connect(clock, &QTimer::timeout, this, &LicenseUtilityWindow::updateServerStatus);
    clock->setInterval(statusInterval);
    // A coarse timer may fire up to 5% early.
    clock->setTimerType(Qt::PreciseTimer);
    clock->start();

    auto *mustBeRoot = new QLabel(tr("You must have root priviliges to control the server."));
    mustBeRoot->setObjectName(tr("mustBeRoot"));
    // The process's first rights request: it creates the authorization, so it may ask.
    if (Licensing::hasAdminRights(false))
        mustBeRoot->hide();
    auto *rootRow = new QHBoxLayout;
    rootRow->addWidget(mustBeRoot);

    QPushButton *authenticate = newButton(tr("Authenticate"), page);
    connect(authenticate, &QPushButton::clicked, this, &LicenseUtilityWindow::authenticateRoot);
    authenticate->setObjectName(tr("authenticate"));
    authenticate->setFixedWidth(authenticateWidth);
    authenticate->hide();
    rootRow->addWidget(authenticate);

    refreshServerControls(false);

    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addLayout(rootRow);
    pageLayout->addLayout(buttonRow);
    return page;
}

// Tries the file first, so an existing log is shown even while the server is stopped. Only when it
// can't be opened does the server's state choose the text: stopped, then not installed, and in
// every other case, a failed status query included, advice about the log's path.
std::string LicenseUtilityWindow::readServerLog()
{
    std::string text;
    if (readLines(Licensing::serverLogPath(), text))
        return text;

    bool running = false;
    const ResultCode result = Licensing::serverStatus(running);
    if (result == ResultOk && !running)
        return notRunningText;
    if (result == ResultServerNotInstalled)
        return notInstalledText;

    text = "Error: Unable to read/write log information to :";
    // With the variable set, its raw value is shown and the advice is to correct it; without it,
    // the path in use is shown and the advice is to create one.
    if (const char *variable = std::getenv("BRELLIN_SERVER_LOG")) {
        text += std::string(variable) +
                "\nas specified in the environment variable BRELLIN_SERVER_LOG\n\n"
                "Please check this variable points to a file called brellin.log in a directory "
                "where you have sufficient permissions to create files. If you are unsure how to "
                "change the permissions on files, try setting the variable to a folder in your "
                "home directory.";
    } else {
        text += Licensing::serverLogPath() +
                "\n\nTo fix this create an environment variable called BRELLIN_SERVER_LOG that "
                "points to a file called brellin.log in a directory where you have sufficient "
                "permissions to create files, like your home directory.";
    }
    return text + "\n\nPlease see the Brellin Keystane User Guide on how to set an environment "
                  "variable for your operating system.";
}

// Like readServerLog, but a missing file beside a running server counts as a log still to come;
// only a file that exists and can't be opened is an error. A status query that fails for a reason
// other than a missing installation reaches the same file test.
std::string LicenseUtilityWindow::readStatusLog()
{
    const std::string path = Licensing::statusLogPath();
    std::string text;
    if (readLines(path, text))
        return text;

    bool running = false;
    const ResultCode result = Licensing::serverStatus(running);
    if (result == ResultServerNotInstalled)
        return notInstalledText;
    if (result == ResultOk && !running)
        return notRunningText;
    if (!Brellin::File::fileExists(path))
        return "Waiting on server status log....";
    return "ERROR : Unable to open " + path;
}

QWidget *LicenseUtilityWindow::buildLogTab()
{
    auto *page = new QWidget(this);
    page->setObjectName(tr("logTab"));
    return page;
}

QWidget *LicenseUtilityWindow::buildStatTab()
{
    auto *page = new QWidget(this);
    page->setObjectName(tr("statTab"));
    return page;
}

// True disables a button. The rights label and Authenticate are also set here from a fresh rights
// query, whatever the arguments, but only once the label can be found.
void LicenseUtilityWindow::setServerButtonsDisabled(bool start, bool stop, bool reread)
{
    const std::pair<const char *, bool> buttons[] = {
        {"startServer", start}, {"stopServer", stop}, {"reread", reread}};
    for (const auto &[name, disabled] : buttons) {
        if (auto *button = findChild<QPushButton *>(tr(name))) {
            button->setDisabled(disabled);
            // Signals are blocked along with the disabled state, so a button enabled elsewhere
            // with setDisabled(false) alone would look usable but send no clicks.
            button->blockSignals(disabled);
        }
    }

    auto *mustBeRoot = findChild<QLabel *>(tr("mustBeRoot"));
    if (!mustBeRoot)
        return;
    auto *authenticate = findChild<QPushButton *>(tr("authenticate"));
    const bool rights = Licensing::hasAdminRights(false);
    if (authenticate)
        authenticate->setVisible(!rights);
    mustBeRoot->setVisible(!rights);
}

void LicenseUtilityWindow::refreshServerControls(bool busy)
{
    auto *authenticate = findChild<QPushButton *>(tr("authenticate"));
    if (authenticate) {
        // Shown while busy when rights are missing; pressed, it would reach the
        // authorization and the helper beside the running task.
        authenticate->setDisabled(busy);
        authenticate->blockSignals(busy);
    }
    if (busy) {
        if (authenticate)
            authenticate->hide();
        setServerButtonsDisabled(true, true, true);
        return;
    }
    if (!Licensing::hasAdminRights(false)) {
        if (authenticate)
            authenticate->show();
        setServerButtonsDisabled(true, true, true);
        return;
    }
    if (authenticate)
        authenticate->hide();

    bool running = false;
    const ResultCode result = Licensing::serverStatus(running);
    if (result != ResultOk)
        QMessageBox::warning(this, tr("Brellin Server Utility"),
                             tr("Unable to ascertain server status:\n") +
                                 latin1Text(Licensing::errorText(result)),
                             QMessageBox::Ok);
    setServerButtonsDisabled(running, !running, !running);
}

void LicenseUtilityWindow::beginServerTask(QPushButton *nextDefault, const std::string &progress)
{
    if (nextDefault)
        nextDefault->setDefault(true);
    setProgressText(progress);
    showProgress();
    if (auto *clock = findChild<QTimer *>(tr("statusClock")))
        clock->stop();
    refreshServerControls(true);
    // Nor may Escape or a quit end the window before the task and its outcome. The new
    // default button is disabled with the others, so Return presses nothing.
    TaskHold::of(*this).hold(TaskHold::KeepDefault);
}

void LicenseUtilityWindow::startServer()
{
    beginServerTask(findChild<QPushButton *>(tr("stopServer")), "Starting Server...");
    runTask(BrTaskThread::TaskStartServer);
}

void LicenseUtilityWindow::stopServer()
{
    beginServerTask(findChild<QPushButton *>(tr("startServer")), "Stopping Server...");
    runTask(BrTaskThread::TaskStopServer);
}

void LicenseUtilityWindow::rereadLicenses()
{
    beginServerTask(findChild<QPushButton *>(tr("reread")), "Rereading Licenses...");
    runTask(BrTaskThread::TaskRereadLicenses);
}

void LicenseUtilityWindow::authenticateRoot()
{
    if (Licensing::hasAdminRights(true))
        refreshServerControls(false);
    else
        setServerButtonsDisabled(true, true, true);
}

void LicenseUtilityWindow::updateLog() {}

void LicenseUtilityWindow::updateServerStatus()
{
    if (Licensing::hasAdminRights(false)) {
        bool running = false;
        // A failed query leaves the buttons as they were, without the warning
        // refreshServerControls gives, which would otherwise return every five seconds.
        if (Licensing::serverStatus(running) == ResultOk)
            setServerButtonsDisabled(running, !running, !running);
    } else {
        setServerButtonsDisabled(true, true, true);
    }
    // Five seconds from the end of this query, however long it took.
    if (auto *clock = findChild<QTimer *>(tr("statusClock")))
        clock->start();
}

void LicenseUtilityWindow::taskFinished()
{
    refreshServerControls(false);
    // Also after the diagnostics task, whose starter stopped the clock.
    if (auto *clock = findChild<QTimer *>(tr("statusClock")))
        clock->start();
    // The base has shown a diagnostics run's outcome.
    if (taskThread.task != BrTaskThread::TaskDiagnostics && taskThread.result != ResultOk)
        reportServerTaskError(taskThread.result);
    // The outcome has been shown; a close asked for during the task follows now.
    if (auto *hold = findChild<TaskHold *>())
        hold->release();
}

void LicenseUtilityWindow::reportServerTaskError(int code)
{
    if (auto *errors = findChild<BrErrorMsg *>(tr("errorMsgBox"))) {
        const std::string verb = taskVerb(taskThread.task);
        const std::string message = "Brellin Server Utility failed to " + verb +
                                    " the license server.\n\nPlease see the user guide for how "
                                    "to " +
                                    verb + " it manually." + "\n" +
                                    Brellin::HelpPages::userGuidePath();
        errors->showError(code, message, std::string());
        return;
    }
    QMessageBox::warning(
        this, tr("FLEXlm server error"),
        latin1Text(progressText() + "<p><b>" + Licensing::errorText(code) + "</b></p>"),
        QMessageBox::Ok);
}
