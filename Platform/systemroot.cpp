/*
 * Puts an optional root folder in front of fixed paths, reading the environment anew on each call.
 */
#include "Platform/systemroot.h"

#include <cstdlib>

namespace Platform {

std::string systemPath(const std::string &fixedPath)
{
    const char *root = std::getenv("BRELLIN_SYSTEM_ROOT");
    if (!root || !*root)
        return fixedPath;
    std::string path(root);
    // "/tmp/r//" and "/usr/bin/sudo" give "/tmp/r/usr/bin/sudo".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path + fixedPath;
}

} // namespace Platform
