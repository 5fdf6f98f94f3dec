#pragma once

#include <string>

namespace Platform {

// The absolute path of the running executable (/proc/self/exe), or an empty string
// when it cannot be read.
std::string executablePath();

// Tests only: makes executablePath() answer path instead; an empty path restores it.
void overrideExecutablePath(const std::string &path);

} // namespace Platform
