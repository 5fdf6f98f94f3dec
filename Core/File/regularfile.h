#pragma once
// A descriptor of a regular file, and nothing else. Files named by settings, or lying in
// folders that others may write, can have a link, a device or a FIFO in their place: a
// device may never end and a FIFO may never get its other side.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace Brellin::File {

class RegularFile
{
public:
    // Opens path with flags (O_NONBLOCK, O_NOCTTY and O_CLOEXEC added) and keeps the
    // descriptor only when it is a regular file. The open itself never waits on a FIFO.
    RegularFile(const std::string &path, int flags, mode_t mode = 0);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }
    // The file's hard links when it was opened.
    nlink_t linkCount() const { return links; }

    // The next block of bytes; 0 at the end of the file or on a read error.
    std::size_t read(char *buffer, std::size_t size);
    // The next line without its line feed; false at the end. A last line without a line
    // feed is a line too. Mixes with read: what readLine has buffered comes first.
    bool readLine(std::string &line);

private:
    std::size_t readDescriptor(char *buffer, std::size_t size);

    int fd = -1;
    nlink_t links = 0;
    std::string pending;
    std::size_t pendingFrom = 0;
};

} // namespace Brellin::File
