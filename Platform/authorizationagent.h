#pragma once
// Stands in for the security server and its password dialog: decides whether a
// request for rights is granted. Every request asks the agent again.

#include "Platform/authorization.h"

#include <string>
#include <vector>

namespace Platform {

// One rights item: its name and its value's bytes (empty when the item has no value).
struct AuthorizationRight
{
    std::string name;
    std::string value;

    bool operator==(const AuthorizationRight &other) const
    {
        return name == other.name && value == other.value;
    }
    bool operator!=(const AuthorizationRight &other) const { return !(*this == other); }
};

// What a caller of AuthorizationCopyRights (or AuthorizationExecuteWithPrivileges,
// obtaining its own right) asks for: every item of the set, with the call's flags.
struct AuthorizationRequest
{
    std::vector<AuthorizationRight> rights;
    AuthorizationFlags flags = kAuthorizationFlagDefaults;

    bool interactionAllowed() const { return (flags & kAuthorizationFlagInteractionAllowed) != 0; }
};

class AuthorizationAgent
{
public:
    virtual ~AuthorizationAgent() = default;

    // False makes AuthorizationCreate fail.
    virtual bool createReference() { return true; }

    // Answers one request as a whole: errAuthorizationSuccess grants every item of it to
    // the reference, any other status refuses them all.
    virtual OSStatus requestRights(const AuthorizationRequest &request) = 0;
};

// The default agent: grants every request of a process whose effective user is root;
// refuses the others (an interactive request is denied, a plain one needs interaction).
AuthorizationAgent &defaultAuthorizationAgent();

// Installs agent for the whole process; null restores the default agent. The caller
// keeps ownership and must keep the agent alive while it is installed.
void setAuthorizationAgent(AuthorizationAgent *agent);
AuthorizationAgent &authorizationAgent();

} // namespace Platform
