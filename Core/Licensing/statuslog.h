#pragma once

#include "Core/Licensing/resultcodes.h"

namespace Brellin::Licensing {

// Writes lmutil's "lmstat -S brellin" listing to statusLogPath(). Blocks until lmutil ends.
ResultCode writeServerStatusLog();

} // namespace Brellin::Licensing
