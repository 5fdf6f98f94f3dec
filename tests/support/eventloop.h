#pragma once
// The application's event loop as the programs' main runs it, with a test's scenario
// started from inside it, so that what the loop does between events (queued input, a
// quit, a close) happens as it does for the user. For the GUI tests only: it needs Qt.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace BrellinTest {

// The loop's result when the scenario ended with the window still up.
constexpr int stillOpen = 42;

// Runs the loop with scenario started from it; the loop's result: stillOpen when the
// window was still up at the scenario's end, or -1 when a watchdog had to end it.
inline int runEventLoop(QWidget &window, const std::function<void()> &scenario)
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    watchdog.start(90 * 1000);
    QTimer::singleShot(0, &window, [&window, &scenario] {
        scenario();
        // A window closed has quit the program, or is about to.
        if (window.isVisible())
            QCoreApplication::exit(stillOpen);
    });
    return QApplication::exec();
}

} // namespace BrellinTest
