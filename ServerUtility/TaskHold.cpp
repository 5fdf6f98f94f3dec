#include "ServerUtility/TaskHold.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// The window's own default button; the error dialog's buttons are its children too.
QPushButton *defaultButtonOf(QDialog &window)
{
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        if (button->window() == &window && button->isDefault())
            return button;
    }
    return nullptr;
}

} // namespace

TaskHold &TaskHold::of(QDialog &window)
{
    if (auto *existing = window.findChild<TaskHold *>())
        return *existing;
    return *new TaskHold(window);
}

TaskHold::TaskHold(QDialog &window) : QObject(&window), window(window)
{
    setObjectName("taskHold");
    window.installEventFilter(this);
}

void TaskHold::hold(DefaultButton defaultButton)
{
    if (held)
        return;
    held = true;
    closeAsked = false;
    heldDefault = defaultButton == TakeDefault ? defaultButtonOf(window) : nullptr;
    if (heldDefault)
        heldDefault->setDefault(false);
}

void TaskHold::release()
{
    if (!held)
        return;
    held = false;
    if (heldDefault)
        heldDefault->setDefault(true);
    heldDefault = nullptr;
    if (closeAsked) {
        closeAsked = false;
        window.close();
    }
}

bool TaskHold::eventFilter(QObject *watched, QEvent *event)
{
    if (!held || watched != &window)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // QDialog answers Escape with reject(), which closes the window.
        if (!static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
            return false;
        event->accept();
        return true;
    case QEvent::Close:
        // Carried out at release(); ignoring it also cancels a quit that asked for it.
        closeAsked = true;
        event->ignore();
        return true;
    default:
        return false;
    }
}
