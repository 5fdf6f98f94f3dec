/*
 * Gives the file tools their own exception family, catchable through FileException. Its concrete
 * classes all answer OperationFailed, so only the type or name() shows which operation failed.
 */
#pragma once
// Failures of the file tools.

#include "Core/Exception/exceptioni.h"

namespace Brellin::Exceptions::File {

class FileException : public ExceptionI
{
protected:
    using ExceptionI::ExceptionI;
};

BRELLIN_EXCEPTION_CLASS(FileOpen, FileException, Brellin::Errors::OperationFailed)
BRELLIN_EXCEPTION_CLASS(FileRead, FileException, Brellin::Errors::OperationFailed)
BRELLIN_EXCEPTION_CLASS(FileWrite, FileException, Brellin::Errors::OperationFailed)
BRELLIN_EXCEPTION_CLASS(DirectoryMake, FileException, Brellin::Errors::OperationFailed)

} // namespace Brellin::Exceptions::File
