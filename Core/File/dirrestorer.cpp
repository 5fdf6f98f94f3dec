#include "Core/File/dirrestorer.h"

#include <cstdlib>
#include <memory>

#include <unistd.h>

DirRestorer::DirRestorer()
{
    const std::unique_ptr<char, decltype(&std::free)> here(getcwd(nullptr, 0), &std::free);
    if (here)
        savedDirectory = here.get();
}

DirRestorer::~DirRestorer()
{
    if (!savedDirectory.empty() && chdir(savedDirectory.c_str()) != 0) {
        // The directory has gone; the process stays where it is.
    }
}
