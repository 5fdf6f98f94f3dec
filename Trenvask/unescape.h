#pragma once
// The one escape that callers put into Trenvask's arguments. Plain C, shared by the tool
// and its fuzz target.

#ifdef __cplusplus
extern "C" {
#endif

// Decodes in place: each backslash followed by a blank becomes a blank; every other byte,
// a backslash before anything else or at the end included, stays as it is.
void unescapeBlanks(char *argument);

#ifdef __cplusplus
}
#endif
