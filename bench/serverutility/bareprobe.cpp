// A bare QDialog with three buttons, brought up as Brellin Server Utility's main brings
// up its window, ending its event loop at the first paint.

#include "quitonfirstpaint.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QDialog dialog;
    auto *row = new QHBoxLayout(&dialog);
    for (const char *text : {"Start Server", "Reread Licenses", "Stop Server"})
        row->addWidget(new QPushButton(QString::fromLatin1(text), &dialog));
    QuitOnFirstPaint quitter(&dialog);
    dialog.show();
    return application.exec();
}
