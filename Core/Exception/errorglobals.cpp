// The foundation's registry and error stacks share one initialiser, so all three exist
// before main and before any other static code can record an error.

#include "Core/Exception/errorstacks.h"
#include "Core/Exception/errortemplate.h"

namespace Brellin::Errors {

std::map<int, Template> templateRegistry;
std::map<int, ErrorStack> errorStacks;
std::map<int, std::unique_ptr<Exceptions::ExceptionI>> firstExceptions;

} // namespace Brellin::Errors
