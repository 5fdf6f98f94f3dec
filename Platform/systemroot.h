#pragma once

#include <string>

namespace Platform {

// A fixed absolute path of the installation ("/Library/...", "/usr/bin/sudo") placed
// under the folder named by BRELLIN_SYSTEM_ROOT; unset or empty, the path is returned
// as it is. Paths that come from data never go through here.
std::string systemPath(const std::string &fixedPath);

} // namespace Platform
