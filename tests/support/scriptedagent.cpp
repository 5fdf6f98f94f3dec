#include "tests/support/scriptedagent.h"

namespace BrellinTest {

ScriptedAgent::ScriptedAgent(Answer dialogAnswer, bool authenticated)
    : dialogAnswer(dialogAnswer), authenticated(authenticated)
{
    Platform::setAuthorizationAgent(this);
}

ScriptedAgent::~ScriptedAgent()
{
    Platform::setAuthorizationAgent(nullptr);
}

bool ScriptedAgent::createReference()
{
    ++creationCount;
    if (creationsToFail > 0) {
        --creationsToFail;
        return false;
    }
    return true;
}

OSStatus ScriptedAgent::requestRights(const AuthorizationRights &, bool interactionAllowed)
{
    ++requestCount;
    if (authenticated)
        return errAuthorizationSuccess;
    if (!interactionAllowed)
        return errAuthorizationInteractionNotAllowed;
    ++dialogs;
    switch (dialogAnswer.load()) {
    case Authenticate:
        authenticated = true;
        return errAuthorizationSuccess;
    case Cancel:
        return errAuthorizationCanceled;
    case Deny:
        break;
    }
    return errAuthorizationDenied;
}

} // namespace BrellinTest
