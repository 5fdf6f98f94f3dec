/*
 * Gives the template system its own exception family, so that one handler for ExException catches
 * all the concrete classes the macro generates below.
 */
#pragma once
// Failures of the template system itself.

#include "Core/Exception/exceptioni.h"

namespace Brellin::Exceptions::ExException {

class ExException : public ExceptionI
{
protected:
    using ExceptionI::ExceptionI;
};

// Has the same code as DuplicateTemplateFormat; name() tells the two apart, code() does not.
BRELLIN_EXCEPTION_CLASS(DuplicateTemplate, ExException, Brellin::Errors::DuplicateItem)
BRELLIN_EXCEPTION_CLASS(TooManyTemplateVars, ExException, Brellin::Errors::TooManyItems)
BRELLIN_EXCEPTION_CLASS(DuplicateTemplateFormat, ExException, Brellin::Errors::DuplicateItem)
BRELLIN_EXCEPTION_CLASS(UnregisteredErrorEnum, ExException, Brellin::Errors::NotRegistered)
BRELLIN_EXCEPTION_CLASS(ErrorEnumNeedsDefault, ExException, Brellin::Errors::DefaultNeeded)

} // namespace Brellin::Exceptions::ExException
