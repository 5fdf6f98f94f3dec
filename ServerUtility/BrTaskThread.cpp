/*
 * Runs one licence-server task per thread start: the number stored by startTask picks the
 * Licensing call, its code lands in result, and one of two completion signals ends the run.
 */
#include "ServerUtility/BrTaskThread.h"

#include "Core/Licensing/diagnostics.h"
#include "Core/Licensing/servercontrol.h"
#include "Core/Licensing/statuslog.h"

#include <QMutexLocker>

namespace Licensing = Brellin::Licensing;

BrTaskThread::BrTaskThread(QObject *parent) : QThread(parent) {}

BrTaskThread::~BrTaskThread() = default;

void BrTaskThread::startTask(int taskNumber)
{
    // start() does nothing on a running QThread, so without this wait a new task would be lost.
    wait();
    {
        QMutexLocker locker(&mutex);
        task = taskNumber;
    }
    start(QThread::InheritPriority);
}

void BrTaskThread::run()
{
    // Held to the end, the completion signal included.
    QMutexLocker locker(&mutex);
    result = ResultOk;
    switch (task) {
    case TaskStartServer:
        result = Licensing::startLicenseServer();
        break;
    case TaskStopServer:
        result = Licensing::stopLicenseServer();
        break;
    case TaskRereadLicenses:
        result = Licensing::rereadLicenseServer();
        break;
    case TaskStatusLog:
        result = Licensing::writeServerStatusLog();
        break;
    case TaskDiagnostics: {
        const std::string path = reportPath;
        result = Licensing::writeDiagnostics(path);
        break;
    }
    // An unknown number, such as the initial 0, keeps ResultOk and still signals completion.
    default:
        break;
    }
    if (task == TaskStatusLog)
        emit statusTaskCompleted();
    else
        emit taskCompleted();
}
