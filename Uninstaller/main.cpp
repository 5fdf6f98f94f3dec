#include "Uninstaller/BKSUninstaller.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // Already registered by its static initialiser; Qt ignores the repeat.
    Q_INIT_RESOURCE(BrellinImages);

    BKSUninstaller uninstaller;
    uninstaller.setupView();
    uninstaller.buildUi();
    uninstaller.show();
    return application.exec();
}
