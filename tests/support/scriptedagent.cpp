/*
 * Answers authorization requests by a script that the test sets. A request meets the rules for
 * particular rights first, then a held authentication, then the check that interaction is allowed,
 * and only then the dialog answer. Counters and answers are atomic and the lists sit behind a
 * mutex, so a test can use them while another thread asks for rights.
 */
#include "tests/support/scriptedagent.h"

#include <algorithm>
#include <utility>

namespace BrellinTest {

namespace {

// One matching right is enough to catch the whole request; an empty list catches nothing.
bool asksFor(const Platform::AuthorizationRequest &request,
             const std::vector<Platform::AuthorizationRight> &rights)
{
    return std::any_of(request.rights.begin(), request.rights.end(),
                       [&](const Platform::AuthorizationRight &asked) {
                           return std::find(rights.begin(), rights.end(), asked) != rights.end();
                       });
}

} // namespace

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
    // After failCreations(2) two calls fail and the third succeeds, while creationCount rises by
    // three.
    if (creationsToFail > 0) {
        --creationsToFail;
        return false;
    }
    return true;
}

void ScriptedAgent::refuse(const Platform::AuthorizationRight &right)
{
    std::lock_guard<std::mutex> lock(mutex);
    refused.push_back(right);
}

void ScriptedAgent::refuseWithoutInteraction(const Platform::AuthorizationRight &right)
{
    std::lock_guard<std::mutex> lock(mutex);
    interactiveOnly.push_back(right);
}

void ScriptedAgent::whileDialogShown(std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(mutex);
    duringDialog = std::move(action);
}

std::vector<Platform::AuthorizationRequest> ScriptedAgent::requestsSeen() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
}

// The test's rules for particular rights, before the dialog script: success leaves the
// request to the script.
OSStatus ScriptedAgent::ruling(const Platform::AuthorizationRequest &request)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Recorded before any rule applies, so refused requests are seen too.
    seen.push_back(request);
    if (asksFor(request, refused))
        return errAuthorizationDenied;
    if (!request.interactionAllowed() && asksFor(request, interactiveOnly))
        return errAuthorizationInteractionNotAllowed;
    return errAuthorizationSuccess;
}

OSStatus ScriptedAgent::requestRights(const Platform::AuthorizationRequest &request)
{
    ++requestCount;
    const OSStatus ruled = ruling(request);
    if (ruled != errAuthorizationSuccess)
        return ruled;
    if (authenticated)
        return errAuthorizationSuccess;
    if (!request.interactionAllowed())
        return errAuthorizationInteractionNotAllowed;
    ++dialogs;
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copied so that it runs unlocked: an action calling refuse or requestsSeen would
        // otherwise deadlock on this mutex.
        action = duringDialog;
    }
    if (action)
        action();
    // Read after the action, which may therefore still change the answer.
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
