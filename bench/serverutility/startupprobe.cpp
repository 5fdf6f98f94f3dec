// main of Brellin Server Utility, step for step, ending its event loop at the window's
// first paint. It runs with the platform's default authorization agent, so a root
// process is granted its rights and start-up makes its status query through Trenvask,
// as a root user's start-up does. It ends with 1 unless the window came up in the state
// of a running server (Stop enabled), so a figure without that query is never counted.

#include "ServerUtility/LicenseUtilityWindow.h"

#include "quitonfirstpaint.h"

#include <QApplication>
#include <QPushButton>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(BrellinImages);

    LicenseUtilityWindow window;
    window.buildUi();
    QuitOnFirstPaint quitter(&window);
    window.show();
    const int result = application.exec();
    const auto *stop = window.findChild<QPushButton *>(QStringLiteral("stopServer"));
    return stop && stop->isEnabled() ? result : 1;
}
