#include "Core/Licensing/regularfile_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Brellin::Licensing::Detail {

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
}

RegularFile::~RegularFile()
{
    if (fd >= 0)
        close(fd);
}

size_t RegularFile::read(char *buffer, size_t size)
{
    ssize_t count;
    do {
        count = ::read(fd, buffer, size);
    } while (count < 0 && errno == EINTR);
    return count > 0 ? static_cast<size_t>(count) : 0;
}

} // namespace Brellin::Licensing::Detail
