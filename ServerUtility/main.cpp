/*
 * Builds the license utility's window, shows it and runs the event loop.
 */
#include "ServerUtility/LicenseUtilityWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(BrellinImages);

    LicenseUtilityWindow window;
    window.buildUi();
    window.show();
    return application.exec();
}
