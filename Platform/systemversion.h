#pragma once
// Stands in for Carbon's Gestalt, for the two selectors the system asks.

#include <cstdint>

typedef int16_t OSErr;
typedef uint32_t OSType;
typedef int32_t SInt32;

enum : OSType {
    gestaltSystemVersionMajor = 0x73797331, // 'sys1'
    gestaltSystemVersionMinor = 0x73797332, // 'sys2'
};

enum : OSErr {
    noErr = 0,
    gestaltUndefSelectorErr = -5551,
};

// 'sys1' and 'sys2' answer the major and minor numbers of the running kernel's release;
// any other selector, or a release that cannot be read, gives an error.
OSErr Gestalt(OSType selector, SInt32 *response);
