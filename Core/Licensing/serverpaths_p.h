#pragma once
// Pieces of the server paths that the diagnostics report and the tests need as well.

#include <string>

namespace Brellin::Licensing::Detail {

// The server log in the installation's own log folder, whether or not it exists.
std::string defaultServerLogPath();

} // namespace Brellin::Licensing::Detail
