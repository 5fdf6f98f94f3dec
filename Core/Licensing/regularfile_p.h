#pragma once
// A descriptor of a regular file, and nothing else: the status log and the dumped logs are
// named by settings or by folders that others may write, so a link, a device or a FIFO can
// stand in their place. A device may never end and a FIFO may never get its other side.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace Brellin::Licensing::Detail {

class RegularFile
{
public:
    // Opens path with flags (O_CLOEXEC and O_NOCTTY added) and keeps the descriptor only
    // when it is a regular file. The open itself never waits on a FIFO.
    RegularFile(const std::string &path, int flags, mode_t mode = 0);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }

    // The next block of bytes; 0 at the end of the file or on a read error.
    size_t read(char *buffer, size_t size);

private:
    int fd = -1;
};

} // namespace Brellin::Licensing::Detail
