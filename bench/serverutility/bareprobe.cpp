// The bare counterpart of Brellin Server Utility's start-up: a QDialog with three
// buttons, brought up as main brings up the window, plus one bare run of the status
// query's sudo-and-launchctl chain where the window makes its status query (before the
// window is shown). Its event loop ends at the first paint; it ends with 1 when the
// chain failed.

#include "bench/support/barestatuschain.h"
#include "quitonfirstpaint.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QDialog dialog;
    auto *row = new QHBoxLayout(&dialog);
    for (const char *text : {"Start Server", "Reread Licenses", "Stop Server"})
        row->addWidget(new QPushButton(QString::fromLatin1(text), &dialog));
    const bool listed = BrellinBench::runBareStatusChain();
    QuitOnFirstPaint quitter(&dialog);
    dialog.show();
    const int result = application.exec();
    return listed ? result : 1;
}
