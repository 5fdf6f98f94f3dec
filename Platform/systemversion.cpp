/*
 * Answers two Gestalt selectors from the kernel release that uname reports, and writes *response
 * only on success.
 */
#include "Platform/systemversion.h"

#include <sys/utsname.h>

#include <cstdio>

namespace {

// The leading "major.minor" of the kernel release ("6.1.0-18-amd64").
bool releaseNumbers(int &major, int &minor)
{
    utsname names{};
    if (uname(&names) != 0)
        return false;
    // Both numbers must be read: "5.10-rc1" gives 5 and 10 and the rest is ignored, while "5"
    // alone converts one number and fails.
    return std::sscanf(names.release, "%d.%d", &major, &minor) == 2;
}

} // namespace

OSErr Gestalt(OSType selector, SInt32 *response)
{
    if (!response)
        return gestaltUndefSelectorErr;
    if (selector != gestaltSystemVersionMajor && selector != gestaltSystemVersionMinor)
        return gestaltUndefSelectorErr;
    int major = 0;
    int minor = 0;
    if (!releaseNumbers(major, minor))
        return gestaltUndefSelectorErr;
    *response = selector == gestaltSystemVersionMajor ? major : minor;
    return noErr;
}
