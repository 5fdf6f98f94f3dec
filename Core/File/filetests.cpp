/*
 * Each function makes one system call on the path and reduces its result to a bool, without
 * keeping any state.
 */
#include "Core/File/filetests.h"

#include <sys/stat.h>
#include <unistd.h>

namespace Brellin::File {

bool fileExists(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string &path)
{
    struct stat info {};
    // The file type is a code within the mode bits, not a separate flag, so it is masked out and
    // compared whole.
    return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFDIR;
}

bool canRead(const std::string &path)
{
    return access(path.c_str(), R_OK) == 0;
}

bool canWrite(const std::string &path)
{
    return access(path.c_str(), W_OK) == 0;
}

bool canReadWrite(const std::string &path)
{
    return access(path.c_str(), R_OK | W_OK) == 0;
}

bool makeReadWritable(const std::string &path)
{
    return chmod(path.c_str(), 0666) == 0;
}

} // namespace Brellin::File
