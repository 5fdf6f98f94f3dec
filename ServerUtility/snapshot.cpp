// Saves a picture of Brellin Server Utility's window, as first painted, to the PNG file
// named by the only argument. Run it on the offscreen platform.

#include "ServerUtility/LicenseUtilityWindow.h"

#include <QApplication>
#include <QEvent>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {

// Filters the window's events until the first paint, then grabs the window and ends the event loop
// with 0 or 1.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *window, QString path) : window(window), path(std::move(path))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // done is set before any grab, because grab() paints the window again and would otherwise
        // schedule a second save.
        if (watched == window && event->type() == QEvent::Paint && !done) {
            done = true;
            // The filter sees the event before the window has handled it, so the save waits for
            // the event loop's next turn.
            QTimer::singleShot(0, this, [this] { save(); });
        }
        // False lets the window paint as usual.
        return false;
    }

private:
    void save()
    {
        const bool saved = window->grab().save(path, "PNG");
        if (!saved)
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        QCoreApplication::exit(saved ? 0 : 1);
    }

    QWidget *window;
    QString path;
    bool done = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(BrellinImages);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }

    LicenseUtilityWindow window;
    window.buildUi();
    FirstPaint snapshot(&window, arguments.at(1));
    window.show();
    return application.exec();
}
