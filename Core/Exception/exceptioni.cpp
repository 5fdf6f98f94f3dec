/*
 * Fills the error record that every exception carries. The constructors taking Values first
 * delegate to the four-argument one, which sets the template and the source position, and then add
 * their variables to the finished record.
 */
#include "Core/Exception/exceptioni.h"

#include "Core/Exception/sourcefile_p.h"

#include <utility>

namespace Brellin::Exceptions {

ExceptionI::ExceptionI(const char *function, const char *file, int line, Errors::ErrorEnum code)
    : errorString(Errors::UnknownError)
{
    // The code arrives as an argument because code() is pure virtual and cannot be called while
    // this base is being built. The same holds for name() and familyName().
    errorString.setTemplate(Errors::getRegisteredTemplate(code));
    errorString.function = function;
    errorString.file = Errors::cutAtLastBackslash(file);
    errorString.line = line;
}

ExceptionI::ExceptionI(const char *function, const char *file, int line, Errors::ErrorEnum code,
                       Value first)
    : ExceptionI(function, file, line, code)
{
    errorString.setVariables(std::move(first));
}

ExceptionI::ExceptionI(const char *function, const char *file, int line, Errors::ErrorEnum code,
                       Value first, Value second)
    : ExceptionI(function, file, line, code)
{
    errorString.setVariables(std::move(first), std::move(second));
}

ExceptionI::ExceptionI(const char *function, const char *file, int line, Errors::ErrorEnum code,
                       Value first, Value second, Value third)
    : ExceptionI(function, file, line, code)
{
    errorString.setVariables(std::move(first), std::move(second), std::move(third));
}

} // namespace Brellin::Exceptions
