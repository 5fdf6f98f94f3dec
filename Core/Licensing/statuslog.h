#pragma once

#include "Core/Licensing/resultcodes.h"

namespace Brellin::Licensing {

// Writes lmutil's "lmstat -S brellin" listing to statusLogPath(). Blocks until lmutil ends.
// A link or anything but a regular file in the log's place is refused as unopenable.
ResultCode writeServerStatusLog();

} // namespace Brellin::Licensing
