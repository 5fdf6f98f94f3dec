#pragma once
// Where the licence server and its files are. Fixed paths go through
// Platform::systemPath; values from the environment are trimmed and used as they are.

#include "Core/Licensing/resultcodes.h"

#include <string>

namespace Brellin::Licensing {

// ResultOk when the launchd property list exists, else ResultServerNotInstalled.
ResultCode isServerInstalled();
// The directory of lmgrd (no final slash), read from the property list.
ResultCode serverInstallDir(std::string &directory);
// The data folder, with its final slash.
std::string appSupportDir();
std::string launchdPlistPath();
std::string serverLogPath();
std::string serverLogLocationText();
std::string statusLogPath();
std::string licenseSearchPath();
void setExtraLicenseDir(const std::string &directory);
std::string defaultLicenseFilePath();
ResultCode checkServerObsolete();
std::string hostName();
std::string userName();

} // namespace Brellin::Licensing
