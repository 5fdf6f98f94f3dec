#pragma once
// What a diagnostics run holds of its window besides the server controls: the default
// button, so that a stray Return presses nothing; Escape, which would dismiss the window;
// and its closing (the Quit button's included: quitting closes the windows first), which
// waits for the run's end, after the outcome has been shown, so that no report is cut off.

#include <QObject>
#include <QPointer>

class QDialog;
class QPushButton;

class DiagnosticsHold : public QObject
{
    Q_OBJECT

public:
    // The window's hold, a child of it made on first use.
    static DiagnosticsHold &of(QDialog &window);

    void hold();
    // Gives the default button back and carries out a close asked for meanwhile.
    void release();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit DiagnosticsHold(QDialog &window);

    QDialog &window;
    QPointer<QPushButton> heldDefault;
    bool held = false;
    bool closeAsked = false;
};
