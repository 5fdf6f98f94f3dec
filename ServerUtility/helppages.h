#pragma once
// The HTML help pages of the error dialog and the user guide's location. Pages are byte
// strings: ASCII, the paths of the installation as they are, and one 0xA0 byte on the
// authentication page; the dialog reads them as Latin-1.

#include <string>

namespace Brellin::HelpPages {

// The whole document for a result code.
std::string buildHelpPage(int code);
// The user guide PDF of the installation, or of the default installation folder.
std::string userGuidePath();

std::string helpHeadingStart();
std::string helpHeadingEnd();
std::string helpPageFooter();

std::string manualControlPage();
std::string statusUnverifiedPage();
std::string serverNotInstalledPage();
std::string serverObsoletePage();
std::string authenticationFailurePage();
std::string internalErrorPage();
std::string writeFailurePage();
std::string unexpectedErrorPage(int code);

} // namespace Brellin::HelpPages
