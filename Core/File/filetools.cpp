#include "Core/File/filetools.h"

#include "Core/Base/stringtools.h"
#include "Core/Exception/fileexception.h"
#include "Core/File/filetests.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace Brellin::File {

namespace {

// Every directory on the way, shortest first; empty components ("//") are skipped.
std::vector<std::string> directoriesOf(const std::string &path)
{
    std::vector<std::string> directories;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        // Each entry is cut from the start of the path, so it can be used as it stands: "/a//b"
        // gives "/a" and "/a//b".
        if (slash > start)
            directories.push_back(path.substr(0, slash));
        start = slash + 1;
    }
    return directories;
}

bool makeDirectory(const std::string &directory, bool last)
{
    if (mkdir(directory.c_str(), 0777) != 0)
        return false;
    // The umask may not reduce the directory asked for; those above it keep what the umask
    // leaves, as long as their owner can still write and go on into them. Never through a
    // link: whoever may write the folder can have swapped one in for the new directory.
    mode_t mode = 0777;
    if (!last) {
        struct stat info = {};
        if (lstat(directory.c_str(), &info) != 0)
            return true;
        mode = (info.st_mode & 07777) | S_IWUSR | S_IXUSR;
    }
    fchmodat(AT_FDCWD, directory.c_str(), mode, AT_SYMLINK_NOFOLLOW);
    return true;
}

// Built where no other exception may escape: a failure here ends the program.
Exceptions::File::FileRead readFailure() noexcept
{
    return Exceptions::File::FileRead("unknown()", "Core/File/src/brFileTools", 162);
}

Exceptions::File::FileWrite writeFailure() noexcept
{
    return Exceptions::File::FileWrite("unknown()", "Core/File/src/brFileTools", 174);
}

} // namespace

bool makeDirs(const std::string &path)
{
    const std::vector<std::string> directories = directoriesOf(path);
    for (std::size_t i = 0; i < directories.size(); ++i) {
        struct stat info = {};
        if (stat(directories[i].c_str(), &info) == 0) {
            // Nothing can be created below a non-directory, so the walk stops and the access test
            // decides the result.
            if (!S_ISDIR(info.st_mode))
                break;
            continue;
        }
        if (!makeDirectory(directories[i], i + 1 == directories.size()))
            break;
    }
    return canReadWrite(path);
}

bool listDirectory(const std::string &directory, std::vector<std::string> &names,
                   const std::string &extension)
{
    DIR *entries = opendir(directory.c_str());
    if (!entries)
        return false;
    while (const dirent *entry = readdir(entries)) {
        const std::string name = entry->d_name;
        if (!extension.empty() && fileExtension(name, '.') != extension)
            continue;
        // This also drops "." and "..". The directory is prepended because entry names are
        // relative to it, not to the working directory.
        if (isDirectory(directory + "/" + name))
            continue;
        names.push_back(name);
    }
    closedir(entries);
    return true;
}

std::size_t readBlock(void *destination, std::size_t count, FILE *stream)
{
    if (count == 0)
        return 0;
    // The block is read as one item, so the result is 1 or 0. With 60 bytes left, a request for
    // 100 returns 0 without throwing, although the destination may have been partly overwritten.
    const std::size_t items = std::fread(destination, count, 1, stream);
    if (std::ferror(stream))
        throw readFailure();
    return items;
}

std::size_t writeBlock(const void *source, std::size_t count, FILE *stream)
{
    if (count == 0)
        return 0;
    const std::size_t items = std::fwrite(source, count, 1, stream);
    // The error flag stays set until it is cleared, so an earlier failure on the stream throws
    // here too. Since output is buffered, a failure may also surface only at a later write or
    // flush.
    if (std::ferror(stream))
        throw writeFailure();
    return items;
}

} // namespace Brellin::File
