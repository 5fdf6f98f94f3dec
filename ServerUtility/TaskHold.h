#pragma once
// What a task of the window (a server task or a diagnostics run) holds of it besides the
// server controls: Escape, which would dismiss the window; its closing (the Quit button's
// included: quitting closes the windows first), which waits until the task has ended and
// its outcome has been shown, so that no report is cut off; and, when asked, the default
// button, so that a stray Return presses nothing.

#include <QObject>
#include <QPointer>

class QDialog;
class QPushButton;

class TaskHold : public QObject
{
    Q_OBJECT

public:
    enum DefaultButton { KeepDefault, TakeDefault };

    // The window's hold, a child of it made on first use.
    static TaskHold &of(QDialog &window);

    void hold(DefaultButton defaultButton);
    // Gives a taken default button back and carries out a close asked for meanwhile.
    void release();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TaskHold(QDialog &window);

    QDialog &window;
    QPointer<QPushButton> heldDefault;
    bool held = false;
    bool closeAsked = false;
};
