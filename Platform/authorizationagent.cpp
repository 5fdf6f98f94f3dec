#include "Platform/authorizationagent.h"

#include <unistd.h>

#include <atomic>

namespace Platform {

namespace {

class RootAgent final : public AuthorizationAgent
{
public:
    OSStatus requestRights(const AuthorizationRequest &request) override
    {
        if (geteuid() == 0)
            return errAuthorizationSuccess;
        return request.interactionAllowed() ? errAuthorizationDenied
                                            : errAuthorizationInteractionNotAllowed;
    }
};

std::atomic<AuthorizationAgent *> installedAgent{nullptr};

} // namespace

AuthorizationAgent &defaultAuthorizationAgent()
{
    static RootAgent agent;
    return agent;
}

void setAuthorizationAgent(AuthorizationAgent *agent)
{
    installedAgent.store(agent);
}

AuthorizationAgent &authorizationAgent()
{
    // Loaded once, so the test and the dereference use the same pointer even when another thread
    // installs an agent in between.
    AuthorizationAgent *agent = installedAgent.load();
    return agent ? *agent : defaultAuthorizationAgent();
}

} // namespace Platform
