#include "ServerUtility/diagnosticsstart.h"

#include "ServerUtility/LicenseUtilityWindow.h"

#include <QMetaObject>

bool startDiagnosticsRun(LicenseUtilityWindow &window)
{
    bool started = false;
    QMetaObject::invokeMethod(&window, "generateDiagnosticLog", Qt::DirectConnection,
                              Q_RETURN_ARG(bool, started));
    return started;
}
