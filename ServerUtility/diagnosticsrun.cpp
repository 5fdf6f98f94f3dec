// Brellin Server Utility with its diagnostics run started as soon as the window is up.
// The window offers the run through no control; this launcher reaches it by name.

#include "ServerUtility/LicenseUtilityWindow.h"
#include "ServerUtility/diagnosticsstart.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(BrellinImages);

    LicenseUtilityWindow window;
    window.buildUi();
    window.show();
    QTimer::singleShot(0, &window, [&window] { startDiagnosticsRun(window); });
    return application.exec();
}
