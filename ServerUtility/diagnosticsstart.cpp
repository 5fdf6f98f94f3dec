#include "ServerUtility/diagnosticsstart.h"

#include "ServerUtility/LicenseUtilityWindow.h"
#include "ServerUtility/TaskHold.h"

#include <QMetaObject>
#include <QTimer>

bool startDiagnosticsRun(LicenseUtilityWindow &window)
{
    // The report task shares the authorization and the helper tool with the status clock
    // and the server controls, so they stay idle until it has ended; the window's
    // taskFinished lifts this after the task, as after a server task.
    auto *clock = window.findChild<QTimer *>(LicenseUtilityWindow::tr("statusClock"));
    if (clock)
        clock->stop();
    window.refreshServerControls(true);
    // Nor may a stray key or a quit end the window before the report and its outcome.
    TaskHold &hold = TaskHold::of(window);
    hold.hold(TaskHold::TakeDefault);

    bool started = false;
    QMetaObject::invokeMethod(&window, "generateDiagnosticLog", Qt::DirectConnection,
                              Q_RETURN_ARG(bool, started));
    if (!started) {
        window.refreshServerControls(false);
        if (clock)
            clock->start();
        hold.release();
    }
    return started;
}
