#include "Core/Licensing/resultcodes.h"

namespace Brellin::Licensing {

namespace {

// Built by the layer's static initialisation and destroyed at exit.
std::string customErrorText;

} // namespace

const char *lastErrorText()
{
    return customErrorText.empty() ? "Unknown error." : customErrorText.c_str();
}

ResultCode setErrorText(const std::string &text)
{
    customErrorText = text;
    return ResultCustomError;
}

} // namespace Brellin::Licensing
