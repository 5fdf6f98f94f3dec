#pragma once
// Stands in for the security server and its password dialog: decides whether a
// request for rights is granted. Every request asks the agent again.

#include "Platform/authorization.h"

namespace Platform {

class AuthorizationAgent
{
public:
    virtual ~AuthorizationAgent() = default;

    // False makes AuthorizationCreate fail.
    virtual bool createReference() { return true; }

    // Answers one request for rights (each item of rights with flags' interaction bit).
    virtual OSStatus requestRights(const AuthorizationRights &rights, bool interactionAllowed) = 0;
};

// The default agent: grants every request of a process whose effective user is root;
// refuses the others (an interactive request is denied, a plain one needs interaction).
AuthorizationAgent &defaultAuthorizationAgent();

// Installs agent for the whole process; null restores the default agent. The caller
// keeps ownership and must keep the agent alive while it is installed.
void setAuthorizationAgent(AuthorizationAgent *agent);
AuthorizationAgent &authorizationAgent();

} // namespace Platform
