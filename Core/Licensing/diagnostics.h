#pragma once

#include "Core/Licensing/resultcodes.h"

#include <ostream>
#include <string>

namespace Brellin::Licensing {

// Writes the diagnostics report to path (truncating it). ResultDestinationWriteFailed
// when the file cannot be opened or any write, the final flush included, fails.
ResultCode writeDiagnostics(const std::string &path);
// A path that is not a regular file (a device, a FIFO, a folder) is reported as unable to
// be opened and is never read.
void appendFileContents(std::ostream &stream, std::string path, std::string heading);
bool appendFilePermissions(std::ostream &stream, std::string path, std::string heading);

} // namespace Brellin::Licensing
