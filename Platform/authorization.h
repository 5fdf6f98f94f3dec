#pragma once
// The subset of Authorization Services that the system uses, under the names the
// system's code is written against. Whether a right is granted is decided by the
// installed AuthorizationAgent (see authorizationagent.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

typedef int32_t OSStatus;
typedef uint32_t AuthorizationFlags;
typedef struct AuthorizationOpaqueRef *AuthorizationRef;

enum : AuthorizationFlags {
    kAuthorizationFlagDefaults = 0,
    kAuthorizationFlagInteractionAllowed = 1 << 0,
    kAuthorizationFlagExtendRights = 1 << 1,
    kAuthorizationFlagPartialRights = 1 << 2,
    kAuthorizationFlagDestroyRights = 1 << 3,
    kAuthorizationFlagPreAuthorize = 1 << 4,
};

enum : OSStatus {
    errAuthorizationSuccess = 0,
    errAuthorizationInvalidSet = -60001,
    errAuthorizationInvalidRef = -60002,
    errAuthorizationInvalidPointer = -60004,
    errAuthorizationDenied = -60005,
    errAuthorizationCanceled = -60006,
    errAuthorizationInteractionNotAllowed = -60007,
    errAuthorizationInternal = -60008,
    errAuthorizationToolExecuteFailure = -60031,
};

struct AuthorizationItem
{
    const char *name;
    size_t valueLength;
    void *value;
    AuthorizationFlags flags;
};

struct AuthorizationItemSet
{
    uint32_t count;
    AuthorizationItem *items;
};

typedef AuthorizationItemSet AuthorizationRights;
typedef AuthorizationItemSet AuthorizationEnvironment;

#define kAuthorizationRightExecute "system.privilege.admin"

OSStatus AuthorizationCreate(const AuthorizationRights *rights,
                             const AuthorizationEnvironment *environment, AuthorizationFlags flags,
                             AuthorizationRef *authorization);

// Asks the agent for every item of rights at once. A grant is remembered by the reference,
// a refusal drops those items from it. Granted rights are never copied back:
// authorizedRights must be null.
OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const AuthorizationRights *rights,
                                 const AuthorizationEnvironment *environment,
                                 AuthorizationFlags flags, AuthorizationRights **authorizedRights);

// Starts pathToTool with arguments (a null-terminated vector, argv[0] not included)
// through posix_spawn, without a shell, but only when the reference holds
// kAuthorizationRightExecute with pathToTool as its value, or obtains it now from the
// agent without interaction; otherwise nothing starts and the result is
// errAuthorizationDenied. Standard input is /dev/null, standard error the caller's,
// standard output a close-on-exec pipe returned in *communicationsPipe; the caller reaps
// the child (see AuthorizationTakeProcessId). Without a pipe the output goes to /dev/null
// and the call waits for the tool itself. The tool runs as the calling user: nothing is
// elevated here.
OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char *pathToTool,
                                            AuthorizationFlags options, char *const *arguments,
                                            FILE **communicationsPipe);

OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags);

// Not part of Authorization Services: the process id of the tool whose output is
// communicationsPipe, forgotten by this call; -1 when no tool was started on it. A
// program with several threads must reap its own child with waitpid, never with wait.
pid_t AuthorizationTakeProcessId(FILE *communicationsPipe);
