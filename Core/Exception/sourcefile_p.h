#pragma once

#include <cstring>

namespace Brellin::Errors {

// A source path from its last backslash on (that backslash kept), or the whole path.
inline const char *cutAtLastBackslash(const char *file)
{
    const char *backslash = file ? std::strrchr(file, '\\') : nullptr;
    return backslash ? backslash : file;
}

} // namespace Brellin::Errors
