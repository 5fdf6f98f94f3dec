#pragma once
// A worker that runs one numbered administration task per start and announces its end.

#include "Core/Licensing/resultcodes.h"

#include <QMutex>
#include <QThread>

#include <string>

class BrTaskThread : public QThread
{
    Q_OBJECT

public:
    enum Task {
        TaskStartServer = 2,
        TaskStopServer = 3,
        TaskRereadLicenses = 4,
        TaskStatusLog = 6,
        TaskDiagnostics = 7,
    };

    explicit BrTaskThread(QObject *parent = nullptr);
    ~BrTaskThread() override;

    // Blocks until a previous run of this object has ended, then starts the task and
    // returns without waiting for it.
    void startTask(int taskNumber);

    // Read by the owner only after the completion signal and QThread::wait.
    int result = ResultOk;
    int task = 0;
    // Destination of TaskDiagnostics, in the file system's encoding; set while no run is active.
    std::string reportPath;

signals:
    void taskCompleted();
    void statusTaskCompleted();

protected:
    void run() override;

private:
    QMutex mutex;
};
