/*
 * Records and answers modal dialogs from inside their own event loops, so that a test blocked in
 * such a loop can go on. An application-wide event filter notes a modal dialog when it is shown,
 * and a short timer later takes the active one from that list. It is described first and then
 * handed to the handler at the front of the queue. Handlers are used up in the order they were
 * queued, so a test has to queue them in the order its dialogs appear.
 */
#include "tests/ServerUtility/modalwatcher.h"

#include "ServerUtility/BrErrorMsg.h"
#include "ServerUtility/LicenseUtilityWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>

#include <algorithm>

namespace ServerUtilityTest {

namespace {

bool anyMainWindowVisible()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<LicenseUtilityWindow *>(widget) && widget->isVisible())
            return true;
    }
    return false;
}

// A message box is left through its escape button, so its caller gets the answer that Escape would
// give. A box without such a button is rejected like other dialogs. A widget that is no QDialog
// stays as it is.
void closeDialog(QWidget *dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        if (QAbstractButton *escape = box->escapeButton()) {
            escape->click();
            return;
        }
    }
    if (auto *plain = qobject_cast<QDialog *>(dialog))
        plain->reject();
}

} // namespace

ModalWatcher::ModalWatcher()
{
    qApp->installEventFilter(this);
    // The timer goes on firing in the nested event loop of a dialog's exec(), which is what lets
    // poll() run while the test's own code is blocked.
    timer.setInterval(5);
    connect(&timer, &QTimer::timeout, this, &ModalWatcher::poll);
    timer.start();
}

ModalWatcher::~ModalWatcher()
{
    qApp->removeEventFilter(this);
}

bool ModalWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the event before the dialog does, so the dialog is merely noted here and
    // described later by poll(). The isWindow() test leaves out dialogs embedded in another
    // widget.
    if (event->type() == QEvent::Show) {
        auto *widget = qobject_cast<QDialog *>(watched);
        if (widget && widget->isWindow() && widget->isModal())
            shown.push_back(widget);
    }
    // False lets the event travel on to the dialog.
    return false;
}

// Runs from the dialog's own event loop: handlers may close it. A dialog opened inside
// another one's event loop is the active one, and is answered first.
void ModalWatcher::poll()
{
    // Dialogs closed or deleted before their turn are dropped. A QPointer turns null when its
    // dialog is deleted, so that is tested before it is dereferenced.
    shown.erase(std::remove_if(shown.begin(), shown.end(),
                               [](const QPointer<QWidget> &dialog) {
                                   return dialog.isNull() || !dialog->isVisible();
                               }),
                shown.end());
    // With no modal widget active the search is for null. The clean-up above left no null entry,
    // so it finds nothing.
    const auto active = std::find(shown.begin(), shown.end(), QApplication::activeModalWidget());
    if (active == shown.end())
        return;
    QWidget *dialog = *active;
    // Taken off the list before the handler runs: a handler may enter another event loop, where
    // poll() runs again and changes the list. The dialog is therefore answered once, and a handler
    // that leaves it open gets no second turn.
    shown.erase(active);
    // Described before it is answered, because the answer may close or delete the dialog.
    seenDialogs.push_back(describe(dialog));
    if (handlers.empty()) {
        ++unexpectedCount;
        closeDialog(dialog);
        return;
    }
    // Moved out and popped before the call, so that a dialog opened by the handler itself meets
    // the next handler in the queue.
    Handler handler = std::move(handlers.front());
    handlers.pop_front();
    handler(dialog);
}

SeenDialog ModalWatcher::describe(QWidget *dialog)
{
    SeenDialog seen;
    seen.title = dialog->windowTitle();
    seen.parentless = dialog->parentWidget() == nullptr;
    seen.mainWindowVisible = anyMainWindowVisible();
    seen.size = dialog->size();
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        seen.kind = "QMessageBox";
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
    } else if (qobject_cast<BrErrorMsg *>(dialog)) {
        seen.kind = "BrErrorMsg";
        if (auto *label = dialog->findChild<QLabel *>("errorMsgSimple"))
            seen.text = label->text();
        if (auto *help = dialog->findChild<QTextBrowser *>("errorMsgHelp")) {
            seen.helpRawText = help->document()->toRawText();
            // toPlainText() separates paragraphs with '\n', where the raw text has U+2029, so the
            // first line is cut from the plain text.
            seen.helpHeading = help->toPlainText().section('\n', 0, 0);
        }
        if (auto *button = dialog->findChild<QPushButton *>("errorMsgBoxHelp"))
            seen.helpButtonShown = !button->isHidden();
        if (auto *button = dialog->findChild<QPushButton *>("errorMsgBoxDetails"))
            seen.detailsButtonShown = !button->isHidden();
    } else if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
        seen.kind = "QFileDialog";
        // value(0) gives an empty string when no file is selected.
        seen.proposedPath = files->selectedFiles().value(0);
        seen.nameFilters = files->nameFilters();
    } else {
        seen.kind = dialog->metaObject()->className();
    }
    return seen;
}

void ModalWatcher::expectMessageBox(QMessageBox::StandardButton answer)
{
    expect([answer](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // A dialog of another kind, or a box without this button, is closed instead, so that the
        // test fails on its checks and does not hang.
        QAbstractButton *button = box ? box->button(answer) : nullptr;
        if (button)
            button->click();
        else
            closeDialog(dialog);
    });
}

void ModalWatcher::expectErrorDialog()
{
    expect([](QWidget *dialog) {
        if (auto *ok = dialog->findChild<QPushButton *>("errorMsgBoxOk"))
            ok->click();
        else
            closeDialog(dialog);
    });
}

void ModalWatcher::expectSaveDialog(const QString &path)
{
    expect([path](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        // Qt's own file dialog gives its line edit this name. Without such a child the dialog is
        // cancelled.
        auto *name = files ? files->findChild<QLineEdit *>("fileNameEdit") : nullptr;
        if (path.isEmpty() || !name) {
            closeDialog(dialog);
            return;
        }
        name->setText(path);
        // accept() is protected in QFileDialog but is a slot, so it can be invoked by name. The
        // direct connection runs it before the handler returns.
        QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
    });
}

} // namespace ServerUtilityTest
