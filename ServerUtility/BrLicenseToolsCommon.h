#pragma once
// Base of the licence-tools windows: two worker threads and their completion, the progress
// row, the error dialog (a child named "errorMsgBox") and the diagnostics run.

#include "ServerUtility/BrTaskThread.h"

#include <QDialog>

#include <string>

class QLabel;
class QProgressBar;

class BrLicenseToolsCommon : public QDialog
{
    Q_OBJECT

public:
    explicit BrLicenseToolsCommon(QWidget *parent = nullptr);
    // Waits, in steps of one second, until no task runs on either thread.
    ~BrLicenseToolsCommon() override;

    // Creates the hidden progress label and busy bar; the caller places them.
    void createProgressWidgets(QLabel *&label, QProgressBar *&bar);
    void setProgressText(const std::string &text);
    void showProgress();
    void hideProgress();
    // The label's text as Latin-1, or empty without the label.
    std::string progressText();

    void runTask(int task);
    void runStatusTask(int task);
    void waitTaskThread();
    void stopStatusThread();
    void stopTaskThread();

protected:
    // Called in the GUI thread at the end of every run of taskThread.
    virtual void taskFinished();

    bool diagnosticsPending = false;
    BrTaskThread taskThread;
    BrTaskThread statusThread;

private slots:
    void threadTaskComplete();
    void refreshLmUtilStatusLog();
    void statusThreadTaskComplete();

protected slots:
    void makeDiagnosticsFile();
    // The diagnostics run up to the start of its tasks: false when the user gave up.
    bool generateDiagnosticLog();
    // Asks for the destination and writes the header; false with an empty reportPath
    // when the user cancelled, false with the destination when it cannot be written.
    bool createDiagnosticLog();

private:
    void showDiagnosticsOutcome();
};
