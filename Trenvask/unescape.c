#include "unescape.h"

void unescapeBlanks(char *argument)
{
    char *to = argument;
    for (const char *from = argument; *from; ++from) {
        if (from[0] == '\\' && from[1] == ' ')
            ++from;
        *to++ = *from;
    }
    *to = '\0';
}
