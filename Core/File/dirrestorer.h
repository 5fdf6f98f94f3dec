#pragma once

#include <string>

// Changes back, at the end of its scope, to the working directory it saw when it was
// made. The working directory belongs to the whole process, so this affects every thread.
class DirRestorer
{
public:
    DirRestorer();
    // A failure to change back is silent.
    virtual ~DirRestorer();
    DirRestorer(const DirRestorer &) = delete;
    DirRestorer &operator=(const DirRestorer &) = delete;

private:
    // Empty when the working directory could not be read; nothing is restored then.
    std::string savedDirectory;
};
