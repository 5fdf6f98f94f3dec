#pragma once
// Shared by the scans of the enumerated specifications.

#include <memory>
#include <string>

#include <dirent.h>

namespace Brellin::File {

struct DirectoryCloser
{
    void operator()(DIR *directory) const { closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

// Text made safe to stand literally in a scanf format.
inline std::string escapePercent(const std::string &text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '%')
            escaped += '%';
        escaped += c;
    }
    return escaped;
}

} // namespace Brellin::File
