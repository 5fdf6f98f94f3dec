#pragma once
// Ends the event loop at the watched window's first paint: a zero timer would fire
// before the window is painted.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

class QuitOnFirstPaint : public QObject
{
public:
    explicit QuitOnFirstPaint(QWidget *window) : window(window)
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window && event->type() == QEvent::Paint)
            QCoreApplication::quit();
        return false;
    }

private:
    QWidget *window;
};
