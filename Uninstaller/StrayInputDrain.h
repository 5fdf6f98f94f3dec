#pragma once
// Drops what the user did to a window while its GUI thread was blocked and could not
// answer. Clicks, keys, wheel turns, shortcuts and close requests queue meanwhile, and
// would land on whatever the page that replaced the old one has in the same place.

#include <QObject>

class QWidget;

class StrayInputDrain : public QObject
{
    Q_OBJECT

public:
    // Delivers every event now waiting for this thread, with the window's input and close
    // requests swallowed; what comes afterwards is delivered as usual.
    static void discardFor(QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit StrayInputDrain(QWidget &window);

    bool isOfWindow(QObject *object) const;

    QWidget &window;
};
