#include "Core/File/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Brellin::File {

namespace {

constexpr std::size_t lineBlockSize = 64 * 1024;

} // namespace

RegularFile::RegularFile(const std::string &path, int flags, mode_t mode)
{
    const int opened = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (opened < 0)
        return;
    struct stat info = {};
    const int status = fcntl(opened, F_GETFL);
    if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode) || status < 0 ||
        fcntl(opened, F_SETFL, status & ~O_NONBLOCK) != 0) {
        close(opened);
        return;
    }
    fd = opened;
    links = info.st_nlink;
}

RegularFile::~RegularFile()
{
    if (fd >= 0)
        close(fd);
}

std::size_t RegularFile::readDescriptor(char *buffer, std::size_t size)
{
    if (fd < 0)
        return 0;
    ssize_t count;
    do {
        count = ::read(fd, buffer, size);
    } while (count < 0 && errno == EINTR);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

std::size_t RegularFile::read(char *buffer, std::size_t size)
{
    if (pendingFrom == pending.size())
        return readDescriptor(buffer, size);
    const std::size_t count = std::min(size, pending.size() - pendingFrom);
    std::memcpy(buffer, pending.data() + pendingFrom, count);
    pendingFrom += count;
    return count;
}

bool RegularFile::readLine(std::string &line)
{
    line.clear();
    for (;;) {
        const char *const from = pending.data() + pendingFrom;
        const std::size_t available = pending.size() - pendingFrom;
        if (const auto *lineFeed = static_cast<const char *>(std::memchr(from, '\n', available))) {
            line.append(from, lineFeed);
            pendingFrom += lineFeed - from + 1;
            return true;
        }
        line.append(from, available);
        pending.resize(lineBlockSize);
        pendingFrom = 0;
        const std::size_t count = readDescriptor(pending.data(), pending.size());
        pending.resize(count);
        if (count == 0)
            return !line.empty();
    }
}

} // namespace Brellin::File
