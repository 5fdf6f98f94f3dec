#include "tests/ServerUtility/windowprobe.h"

#include "tests/support/standingate.h"
#include "tests/support/testenvironment.h"

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sched.h>
#include <unistd.h>

#include <climits>

namespace ServerUtilityTest {

QPushButton *WindowProbe::button(const char *name) const
{
    return findChild<QPushButton *>(name);
}

QPushButton *WindowProbe::quitButton() const
{
    for (QPushButton *candidate : findChildren<QPushButton *>()) {
        if (candidate->text() == "Quit Utility")
            return candidate;
    }
    return nullptr;
}

QLabel *WindowProbe::label(const char *name) const
{
    return findChild<QLabel *>(name);
}

QProgressBar *WindowProbe::busyBar() const
{
    return findChild<QProgressBar *>("progDisplay");
}

QTimer *WindowProbe::clock() const
{
    return findChild<QTimer *>("statusClock");
}

void WindowProbe::invoke(const char *slot)
{
    if (!QMetaObject::invokeMethod(this, slot, Qt::DirectConnection))
        ADD_FAILURE() << "no slot " << slot;
}

bool WindowProbe::invokeBool(const char *slot)
{
    bool result = false;
    if (!QMetaObject::invokeMethod(this, slot, Qt::DirectConnection, Q_RETURN_ARG(bool, result)))
        ADD_FAILURE() << "no slot " << slot;
    return result;
}

bool WindowProbe::waitForTasks(int count, int timeoutMs)
{
    // The counter is never reset, so a test that has already seen one task finish passes 2 to wait
    // for the next.
    return QTest::qWaitFor([this, count] { return finished >= count; }, timeoutMs);
}

std::string WindowProbe::serverButtons() const
{
    std::string state;
    for (const char *name : {"startServer", "stopServer", "reread"}) {
        const QPushButton *found = button(name);
        // A missing button gives '?', so "+-?" means Start enabled, Stop disabled and Reread not
        // found.
        state += !found ? '?' : found->isEnabled() ? '+' : '-';
    }
    return state;
}

void WindowProbe::taskFinished()
{
    // The window's own handling comes first, so a wait that ends on the new count finds it done.
    LicenseUtilityWindow::taskFinished();
    ++finished;
}

std::unique_ptr<WindowProbe> makeWindow(bool show)
{
    auto window = std::make_unique<WindowProbe>();
    window->buildUi();
    if (show) {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    return window;
}

void GuiTest::TearDown()
{
    // Widgets handed to deleteLater live until this event is delivered; without it they would
    // count as left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QWidgetList left = QApplication::topLevelWidgets();
    EXPECT_TRUE(left.isEmpty()) << left.size() << " top-level widgets left, the first a "
                                << left.value(0)->metaObject()->className();
}

void wrapLaunchctl(const std::string &root, const std::string &script)
{
    BrellinTest::wrapStandIn(root + "/bin/launchctl", script);
}

QString fromBytes(const std::string &bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

ScopedHostName::ScopedHostName(const std::string &name)
{
    static const bool ownNamespace = unshare(CLONE_NEWUTS) == 0;
    char current[HOST_NAME_MAX + 1] = {};
    if (!ownNamespace || gethostname(current, sizeof current - 1) != 0)
        return;
    previous = current;
    done = sethostname(name.c_str(), name.size()) == 0;
}

ScopedHostName::~ScopedHostName()
{
    if (done)
        sethostname(previous.c_str(), previous.size());
}

} // namespace ServerUtilityTest
