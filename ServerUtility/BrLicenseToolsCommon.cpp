#include "ServerUtility/BrLicenseToolsCommon.h"

#include "Core/Base/settings.h"
#include "Core/Base/stringtools.h"
#include "Core/Licensing/serverpaths.h"
#include "ServerUtility/BrErrorMsg.h"
#include "ServerUtility/latin1text.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>

#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace Licensing = Brellin::Licensing;

namespace {

std::string versionText()
{
    return Brellin::toString(5) + "." + Brellin::toString(0);
}

std::string diagnosticFileName(std::string host)
{
    // "alpha.lab" gives "bld_alpha_lab.log", so the one dot left is that of the extension.
    std::replace(host.begin(), host.end(), '.', '_');
    return "bld_" + host + ".log";
}

std::string diagnosticHeader()
{
    // The version part reads "(Version 5.0v3)", and a blank line follows the title.
    return "======= Brellin License Diagnostics " + std::string(" (Version ") + versionText() +
           "v3" + ") =======\n" + "\n";
}

// Quitting a thread without an event loop does not interrupt its task, so this waits.
void stopThread(BrTaskThread &thread)
{
    if (!thread.isRunning())
        return;
    thread.quit();
    // The state is polled once a second, so this can return up to a second after the thread ends,
    // and the calling thread handles no events meanwhile.
    while (thread.isRunning())
        sleep(1);
}

} // namespace

BrLicenseToolsCommon::BrLicenseToolsCommon(QWidget *parent) : QDialog(parent, Qt::WindowFlags())
{
    connect(&taskThread, &BrTaskThread::taskCompleted, this,
            &BrLicenseToolsCommon::threadTaskComplete);
    connect(&statusThread, &BrTaskThread::statusTaskCompleted, this,
            &BrLicenseToolsCommon::statusThreadTaskComplete);
    // The parent owns and deletes the dialog; showDiagnosticsOutcome finds it by its object name.
    new BrErrorMsg(this);
}

BrLicenseToolsCommon::~BrLicenseToolsCommon()
{
    // A QThread must not be destroyed while it runs, so both are stopped before the members go.
    stopStatusThread();
    stopTaskThread();
}

// The widgets belong to the dialog but are in no layout yet; the references hand them to the
// caller for placing. The other progress methods find them by name and do nothing before this has
// run.
void BrLicenseToolsCommon::createProgressWidgets(QLabel *&label, QProgressBar *&bar)
{
    label = new QLabel(tr("Processing..."), this);
    label->setObjectName(tr("progLabel"));
    label->hide();

    bar = new QProgressBar(this);
    bar->setObjectName(tr("progDisplay"));
    // With minimum and maximum both 0 the bar shows a busy indicator instead of a percentage.
    bar->setMaximum(0);
    bar->hide();
}

void BrLicenseToolsCommon::setProgressText(const std::string &text)
{
    if (auto *label = findChild<QLabel *>(tr("progLabel")))
        label->setText(latin1Text(text));
}

void BrLicenseToolsCommon::showProgress()
{
    if (auto *label = findChild<QLabel *>(tr("progLabel")))
        label->show();
    if (auto *bar = findChild<QProgressBar *>(tr("progDisplay")))
        bar->show();
}

void BrLicenseToolsCommon::hideProgress()
{
    if (auto *label = findChild<QLabel *>(tr("progLabel")))
        label->hide();
    if (auto *bar = findChild<QProgressBar *>(tr("progDisplay")))
        bar->hide();
}

std::string BrLicenseToolsCommon::progressText()
{
    const auto *label = findChild<QLabel *>(tr("progLabel"));
    // Characters outside Latin-1 are lost in this conversion.
    return label ? label->text().toLatin1().toStdString() : std::string();
}

void BrLicenseToolsCommon::runTask(int task)
{
    taskThread.startTask(task);
}

void BrLicenseToolsCommon::runStatusTask(int task)
{
    statusThread.startTask(task);
}

void BrLicenseToolsCommon::waitTaskThread()
{
    taskThread.wait();
}

void BrLicenseToolsCommon::stopStatusThread()
{
    stopThread(statusThread);
}

void BrLicenseToolsCommon::stopTaskThread()
{
    stopThread(taskThread);
}

void BrLicenseToolsCommon::taskFinished() {}

void BrLicenseToolsCommon::threadTaskComplete()
{
    // The queued signal can arrive before the worker has left run().
    waitTaskThread();
    hideProgress();
    // Task and result are read after the wait, when the worker can no longer change them. Other
    // tasks end without a message here.
    if (taskThread.task == BrTaskThread::TaskDiagnostics)
        showDiagnosticsOutcome();
    // Comes last: the outcome dialog is modal, so the user has closed it by now.
    taskFinished();
}

void BrLicenseToolsCommon::showDiagnosticsOutcome()
{
    if (taskThread.result == ResultOk) {
        QMessageBox box(QMessageBox::Information, tr("Brellin License Diagnostics"),
                        tr("Please e-mail the generated diagnostic file to ") +
                            latin1Text(Brellin::Settings::supportAddress) +
                            tr("\nwith a detailed description of the issue you are "
                               "experiencing."),
                        QMessageBox::Ok);
        box.exec();
        return;
    }
    auto *errors = findChild<BrErrorMsg *>(tr("errorMsgBox"));
    if (!errors)
        return;
    // The destination is named as the file system spells it, not as Latin-1.
    const QString message = tr("An error occurred while writing the diagnostic file to :\n") +
                            QFile::decodeName(QByteArray::fromStdString(taskThread.reportPath)) +
                            tr("\nPlease try running the diagnostic utility again, but\nsave "
                               "the file to a different location.");
    errors->showError(taskThread.result, message, QString());
}

void BrLicenseToolsCommon::refreshLmUtilStatusLog()
{
    // A refresh on its own shows no progress; only one that diagnostics are waiting for does.
    if (diagnosticsPending) {
        setProgressText("Collating Data...");
        showProgress();
    }
    runStatusTask(BrTaskThread::TaskStatusLog);
}

void BrLicenseToolsCommon::statusThreadTaskComplete()
{
    if (!diagnosticsPending)
        return;
    // Cleared before the next stage starts, or a later plain refresh would start the diagnostics
    // again.
    diagnosticsPending = false;
    makeDiagnosticsFile();
}

void BrLicenseToolsCommon::makeDiagnosticsFile()
{
    setProgressText("Running Diagnostics...");
    showProgress();
    runTask(BrTaskThread::TaskDiagnostics);
}

bool BrLicenseToolsCommon::generateDiagnosticLog()
{
    // Each round asks for a file. The loop goes round again only when writing failed and the user
    // answered OK.
    for (;;) {
        if (createDiagnosticLog()) {
            QMessageBox notice(
                QMessageBox::Information, tr("Brellin License Diagnostics"),
                tr("You will be prompted to authenticate for administrator privileges.\nThis is "
                   "to ascertain your privilege level and is required to verify the license "
                   "server status (if it is installed). It will have no bearing on the log "
                   "generation."),
                QMessageBox::Ok);
            notice.exec();
            if (Licensing::isServerInstalled() == ResultOk) {
                // Set before the refresh, which reads it for the progress display, and before the
                // completion slot, which would otherwise stop there.
                diagnosticsPending = true;
                refreshLmUtilStatusLog();
            } else {
                makeDiagnosticsFile();
            }
            // True means that the work has started; its outcome arrives later through
            // threadTaskComplete.
            return true;
        }
        // createDiagnosticLog returns false both for a cancelled choice and for a failed write; an
        // empty path marks the cancelled one, which needs no message.
        if (taskThread.reportPath.empty())
            return false;
        QMessageBox failure(
            QMessageBox::Critical, tr("Brellin License Diagnostics"),
            tr("ERROR : Failed to write to location :\n") +
                QFile::decodeName(QByteArray::fromStdString(taskThread.reportPath)) +
                tr("\nPlease ensure you have sufficient permissions to write to\nthis location, "
                   "or select a different location to save to.\n"),
            QMessageBox::Ok | QMessageBox::Cancel);
        if (failure.exec() != QMessageBox::Ok)
            return false;
    }
}

bool BrLicenseToolsCommon::createDiagnosticLog()
{
    taskThread.reportPath.clear();
    const QString defaultPath = QDir::homePath() + QDir::separator() +
                                latin1Text(diagnosticFileName(Licensing::hostName()));
    const QString chosen = QFileDialog::getSaveFileName(
        this, tr("Save License Diagnostic File To..."), defaultPath, tr("Log (*.log)"));
    if (chosen.isEmpty())
        return false;

    // Kept in the file system's encoding so the report lands in the file that was chosen.
    taskThread.reportPath = QFile::encodeName(chosen).toStdString();
    std::ofstream file(taskThread.reportPath, std::ios::out | std::ios::trunc);
    if (!file)
        return false;
    const std::string header = diagnosticHeader();
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    file.flush();
    if (!file)
        return false;
    file.close();
    return !file.fail();
}
