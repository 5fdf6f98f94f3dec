// main of Brellin Server Utility, step for step, ending its event loop at the window's
// first paint. Rights are refused, so start-up makes no status query.

#include "ServerUtility/LicenseUtilityWindow.h"

#include "Platform/authorizationagent.h"
#include "quitonfirstpaint.h"

#include <QApplication>
#include <QEvent>

namespace {

class Refusing : public Platform::AuthorizationAgent
{
public:
    OSStatus requestRights(const Platform::AuthorizationRequest &) override
    {
        return errAuthorizationCanceled;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    Refusing agent;
    Platform::setAuthorizationAgent(&agent);
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(BrellinImages);

    LicenseUtilityWindow window;
    window.buildUi();
    QuitOnFirstPaint quitter(&window);
    window.show();
    const int result = application.exec();
    Platform::setAuthorizationAgent(nullptr);
    return result;
}
