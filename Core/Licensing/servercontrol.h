#pragma once
// Whether the licence server runs, and starting, stopping and re-reading it. Every
// call blocks: start and stop include a two-second wait.

#include "Core/Licensing/resultcodes.h"

namespace Brellin::Licensing {

enum ServerAction { ServerStart = 0, ServerStop = 1, ServerReread = 2 };

// On ResultOk, running tells whether the server's job is loaded; otherwise it is false.
ResultCode serverStatus(bool &running);
ResultCode controlServer(ServerAction action);
ResultCode startLicenseServer();
ResultCode stopLicenseServer();
ResultCode rereadLicenseServer();

} // namespace Brellin::Licensing
