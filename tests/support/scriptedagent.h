#pragma once
// An authorization agent whose answers a test sets: it stands for a user at the
// password dialog. A granted authentication holds until the test lets it lapse.

#include "Platform/authorizationagent.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace BrellinTest {

class ScriptedAgent final : public Platform::AuthorizationAgent
{
public:
    enum Answer { Authenticate, Cancel, Deny };

    // Installs itself for the process; the destructor restores the default agent.
    explicit ScriptedAgent(Answer dialogAnswer = Authenticate, bool authenticated = false);
    ~ScriptedAgent() override;

    bool createReference() override;
    OSStatus requestRights(const Platform::AuthorizationRequest &request) override;

    // What the next password dialogs answer.
    void setDialogAnswer(Answer answer) { dialogAnswer = answer; }
    // Granted rights expire: the next plain request fails.
    void lapse() { authenticated = false; }
    void grant() { authenticated = true; }
    // The next count calls of AuthorizationCreate fail.
    void failCreations(int count) { creationsToFail = count; }

    // Runs in the requesting thread whenever a password dialog is up, before it is
    // answered: what the user does meanwhile.
    void whileDialogShown(std::function<void()> action);

    // Requests holding right are denied without a dialog, whatever the authentication.
    void refuse(const Platform::AuthorizationRight &right);
    // Requests holding right need interaction, also while authenticated: a plain one is
    // refused as needing interaction.
    void refuseWithoutInteraction(const Platform::AuthorizationRight &right);

    int dialogsShown() const { return dialogs; }
    int requests() const { return requestCount; }
    int creations() const { return creationCount; }
    // Every request answered so far, oldest first.
    std::vector<Platform::AuthorizationRequest> requestsSeen() const;

private:
    OSStatus ruling(const Platform::AuthorizationRequest &request);

    std::atomic<Answer> dialogAnswer;
    std::atomic<bool> authenticated;
    std::atomic<int> creationsToFail{0};
    std::atomic<int> dialogs{0};
    std::atomic<int> requestCount{0};
    std::atomic<int> creationCount{0};

    mutable std::mutex mutex; // guards the members below
    std::vector<Platform::AuthorizationRight> refused;
    std::vector<Platform::AuthorizationRight> interactiveOnly;
    std::vector<Platform::AuthorizationRequest> seen;
    std::function<void()> duringDialog;
};

} // namespace BrellinTest
