#pragma once
// Answers the modal dialogs that the window opens while a test runs: every modal dialog
// shown is recorded as it looks when its event loop runs, then answered by the next
// queued handler, or, without one, closed (and counted as unexpected).

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <ostream>
#include <vector>

class QFileDialog;

// Readable values in the messages of failed expectations.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '{' << list.join("\", \"").toStdString() << '}';
}
inline void PrintTo(const QSize &size, std::ostream *out)
{
    *out << size.width() << 'x' << size.height();
}
QT_END_NAMESPACE

namespace ServerUtilityTest {

struct SeenDialog
{
    QString kind; // "QMessageBox", "BrErrorMsg" or "QFileDialog"
    QString title;
    QString text; // message box text, or the error dialog's message
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool parentless = false;
    bool mainWindowVisible = false; // a LicenseUtilityWindow was on screen
    // The error dialog
    QString helpHeading; // first line of the help pane
    QString helpRawText; // the help pane's text, no-break spaces kept
    bool helpButtonShown = false;
    bool detailsButtonShown = false;
    QSize size;
    // The save dialog
    QString proposedPath;
    QStringList nameFilters;
};

class ModalWatcher : public QObject
{
public:
    using Handler = std::function<void(QWidget *dialog)>;

    ModalWatcher();
    ~ModalWatcher() override;

    void expect(Handler handler) { handlers.push_back(std::move(handler)); }
    // Queues a handler that presses the given button of a message box.
    void expectMessageBox(QMessageBox::StandardButton answer = QMessageBox::Ok);
    // Queues a handler that presses OK on the error dialog.
    void expectErrorDialog();
    // Queues a save-dialog answer: the path typed and accepted, or, empty, Cancel.
    void expectSaveDialog(const QString &path);

    const std::vector<SeenDialog> &seen() const { return seenDialogs; }
    int unexpected() const { return unexpectedCount; }
    int pending() const { return static_cast<int>(handlers.size()); }

    static SeenDialog describe(QWidget *dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void poll();

    QTimer timer;
    std::deque<Handler> handlers;
    std::deque<QPointer<QWidget>> shown;
    std::vector<SeenDialog> seenDialogs;
    int unexpectedCount = 0;
};

} // namespace ServerUtilityTest
