/*
 * Reads the /proc/self/exe link unless an override is set; the mutex guards the override alone, so
 * the link is read without it.
 */
#include "Platform/executablepath.h"

#include <unistd.h>

#include <climits>
#include <mutex>

namespace Platform {

namespace {

std::mutex overrideMutex;
std::string overriddenPath;

} // namespace

std::string executablePath()
{
    {
        std::lock_guard<std::mutex> lock(overrideMutex);
        if (!overriddenPath.empty())
            return overriddenPath;
    }
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink does not report truncation, so a result that fills the buffer counts as a failure.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
        return std::string();
    return std::string(buffer, static_cast<size_t>(length));
}

void overrideExecutablePath(const std::string &path)
{
    std::lock_guard<std::mutex> lock(overrideMutex);
    overriddenPath = path;
}

} // namespace Platform
