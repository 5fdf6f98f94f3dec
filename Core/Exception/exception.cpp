#include "Core/Exception/exception.h"

#include <cerrno>
#include <cstring>

namespace Brellin::Exceptions {

// errno is read before anything else can change it.
Errno::Errno(const char *function, const char *file, int line)
    : Errno(function, file, line, SavedErrno{errno})
{
}

Errno::Errno(const char *function, const char *file, int line, SavedErrno saved)
    : Exception(function, file, line, Errors::RuntimeError, saved.number,
                std::strerror(saved.number))
{
}

} // namespace Brellin::Exceptions
