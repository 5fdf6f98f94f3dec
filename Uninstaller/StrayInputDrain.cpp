#include "Uninstaller/StrayInputDrain.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

// Ends the drain should events keep coming (a mouse moved on and on): what waited is
// long delivered by then, and the page must not wait for the user to stop.
constexpr int drainLimitMs = 100;

bool isStray(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

StrayInputDrain::StrayInputDrain(QWidget &window) : window(window) {}

void StrayInputDrain::discardFor(QWidget &window)
{
    // Such events wait in Qt's queues: posted ones in the thread's posted-event queue, and
    // the window system's in its own queue; under xcb, Qt's reader thread takes them off
    // the X connection as they arrive, also while this thread is blocked, so no round trip
    // to the server is needed. Running the event loop until nothing more is pending
    // empties both in their order; a filter in front of every receiver swallows exactly
    // them and lets the rest through (the new page gets painted).
    StrayInputDrain drain(window);
    QCoreApplication::instance()->installEventFilter(&drain);
    QCoreApplication::processEvents(QEventLoop::AllEvents, drainLimitMs);
    QCoreApplication::instance()->removeEventFilter(&drain);
}

bool StrayInputDrain::eventFilter(QObject *watched, QEvent *event)
{
    if (!isStray(event->type()) || !isOfWindow(watched))
        return false;
    // An ignored close leaves the window open.
    event->ignore();
    return true;
}

// The window's platform window, the window and its child widgets, and objects they own
// (a shortcut).
bool StrayInputDrain::isOfWindow(QObject *object) const
{
    if (object == window.windowHandle())
        return true;
    for (; object; object = object->parent()) {
        if (object->isWidgetType())
            return static_cast<QWidget *>(object)->window() == &window;
    }
    return false;
}
