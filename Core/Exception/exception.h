#pragma once
// General failures.

#include "Core/Exception/exceptioni.h"

namespace Brellin::Exceptions {

class Exception : public ExceptionI
{
protected:
    using ExceptionI::ExceptionI;
};

BRELLIN_EXCEPTION_CLASS(AssertionFailed, Exception, Brellin::Errors::AssertionFailure)

// Without Values it carries the calling thread's errno and the system's text for it.
class Errno : public Exception
{
public:
    Errno(const char *function, const char *file, int line);
    BRELLIN_EXCEPTION_VALUE_CONSTRUCTORS(Errno, Exception, Brellin::Errors::RuntimeError)
    BRELLIN_EXCEPTION_ANSWERS(Errno, Exception, Brellin::Errors::RuntimeError)

private:
    struct SavedErrno
    {
        int number;
    };
    Errno(const char *function, const char *file, int line, SavedErrno saved);
};

} // namespace Brellin::Exceptions
