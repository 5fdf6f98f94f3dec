#include "ServerUtility/helppages.h"

#include "Core/Base/settings.h"
#include "Core/Base/stringtools.h"
#include "Core/Licensing/resultcodes.h"
#include "Core/Licensing/serverpaths.h"
#include "Platform/systemroot.h"

namespace Brellin::HelpPages {

namespace {

namespace Licensing = Brellin::Licensing;

// Yields "5.0", which goes into both the default folder, ending in Keystane5.0, and the guide's
// file name, BKS_5.0.pdf, so a change here moves both.
std::string versionText()
{
    return toString(5) + "." + toString(0);
}

// Where the package goes when the installation cannot tell.
std::string defaultInstallFolder()
{
    return "/Applications/TheBrellin/Keystane" + versionText();
}

// A path as page text: HTML's own characters escaped, so that the page shows it as it
// is. Blanks stay as they are.
std::string htmlText(const std::string &path)
{
    std::string text;
    text.reserve(path.size());
    for (const char c : path) {
        switch (c) {
        case '&':
            text += "&amp;";
            break;
        case '<':
            text += "&lt;";
            break;
        case '>':
            text += "&gt;";
            break;
        default:
            text += c;
        }
    }
    return text;
}

// Opens the body element that pageEnd closes, so the two must be used as a pair. The title goes in
// as markup: a literal ampersand has to be written as an entity.
std::string pageStart(const std::string &title)
{
    return "<body>" + helpHeadingStart() + title + helpHeadingEnd();
}

std::string pageEnd()
{
    return helpPageFooter() + "</body>";
}

// The tab between label and command survives only because the head's style gives Apple-tab-span
// white-space:pre; without it HTML would collapse the tab into a space. The gap goes in ahead of
// the tab as given.
std::string listItem(const std::string &label, const std::string &gap, const std::string &command)
{
    return "<li style=\"margin: 0.0px 0.0px 14.0px 0.0px; font: 12.0px Arial\"><i>" + label +
           "</i>" + gap + "<span class=\"Apple-tab-span\">\t</span>" + command + "</li>";
}

std::string lmutilPath()
{
    std::string directory;
    // The installed directory is taken as the one that holds lmutil itself, so the fallback has to
    // add /bin to reach the same level.
    if (Licensing::serverInstallDir(directory) != ResultOk)
        directory = Platform::systemPath(defaultInstallFolder() + "/bin");
    return directory + "/lmutil";
}

} // namespace

std::string helpHeadingStart()
{
    return "<h2 style=\"margin: 0.0px 0.0px 14.0px 0.0px; font: 18.0px Arial\"><b>";
}

std::string helpHeadingEnd()
{
    return "</b></h2>";
}

std::string helpPageFooter()
{
    const std::string address = Settings::licensingPageAddress;
    const std::string::size_type scheme = address.find("://");
    const std::string shown = scheme == std::string::npos ? address : address.substr(scheme + 3);
    return "<CENTER><a href=\"" + address + "\">" + shown + "</a></CENTER>";
}

std::string userGuidePath()
{
    std::string directory;
    std::string guide;
    if (Licensing::serverInstallDir(directory) == ResultOk) {
        // Drops the last component to reach the folder above: "/a/bin" gives
        // "/a/Docs/BKS_5.0.pdf". A directory ending in a slash would lose only that slash, and one
        // without any slash is kept whole.
        const std::string::size_type slash = directory.rfind('/');
        guide = (slash == std::string::npos ? directory : directory.substr(0, slash)) + "/Docs/";
    } else {
        guide = Platform::systemPath(defaultInstallFolder() + "/docs/");
    }
    return guide + "BKS_" + versionText() + ".pdf";
}

std::string manualControlPage()
{
    const std::string plist = htmlText(Licensing::launchdPlistPath());
    return pageStart("Starting, Stopping and Re-reading the License Server Manually") +
           "<p class=\"p2\">It is possible to start, re-read and stop the license server on each "
           "of the platforms manually. On each it's likely that you will need administrative "
           "privileges to execute the commands. If you do not have administrative privileges "
           "please contact your systems administrator for more information.<br><br>"
           "Open a terminal : Applications &gt; Utilities &gt; Terminal and run the following "
           "commands :<p>"
           "<ul class=\"ul1\">" +
           listItem("Starting", " ", "sudo /bin/launchctl load -w " + plist) +
           listItem("Re-reading", "",
                    "sudo " + htmlText(lmutilPath()) + " lmreread -c " +
                        htmlText(Licensing::defaultLicenseFilePath())) +
           listItem("Stopping", " ", "sudo /bin/launchctl unload -w " + plist) + "</ul>" +
           "<p class=\"p2\">For more detailed instructions on controling the server see the user "
           "guide at " +
           htmlText(userGuidePath()) + "</p>" + pageEnd();
}

std::string statusUnverifiedPage()
{
    return pageStart("Unable to ascertain server status") +
           "<p class=\"p3\">The status of the Brellin FLEXlm Server could not be confirmed. "
           "Please ensure that you have correctly installed The Brellin Keystane on this "
           "machine and that you have sufficient privileges to control the server. If you are "
           "unsure of your privilege level you should contact your system administrator.</p>" +
           pageEnd();
}

std::string serverNotInstalledPage()
{
    return pageStart("The Brellin FLEXlm Server was not found on this machine") +
           "<p class=\"p3\">The Brellin Keystane are supplied for Windows XP, Windows Vista, "
           "Linux, Mac OS X and Irix. To manage floating licenses across a network you have to "
           "install the Brellin Keystane on a license server together with your floating "
           "license key(s).</p>"
           "<p class=\"p4\">Please go to " +
           std::string(Settings::webSiteAddress) +
           " and download the Brellin Keystane for your operating system.</p>" + pageEnd();
}

std::string serverObsoletePage()
{
    return pageStart("The Brellin FLEXlm Server that was found on this machine is obsolete") +
           "<p class=\"p3\">The version of the Brellin Keystane that was found on this machine "
           "appears to be obsolete. Please go to " +
           std::string(Settings::webSiteAddress) +
           " and download the latest version of the Brellin Keystane for your operating "
           "system.</p>" +
           pageEnd();
}

// The byte \xA0 is a non-breaking space in Latin-1, so the page's bytes have to be decoded that
// way for it to appear. The character after it must not be a hex digit, or the escape would
// swallow it; here a tag follows.
std::string authenticationFailurePage()
{
    return pageStart("Authentication Failure") +
           "<p class=\"p3\">When installing a floating or node-locked license it may be "
           "necessary for the user to confirm their or the administrative password. If you type "
           "this password incorrectly or do not have sufficient access privileges you will not "
           "be able to restart the floating license server."
           "<span class=\"Apple-converted-space\">\xA0</span></p>"
           "<p class=\"p3\">For instructions on how to start, stop and re-read the license "
           "server manually, see Starting, Stopping and Re-reading License Server Manually in "
           "the Brellin Keystane manual.</p>" +
           pageEnd();
}

std::string internalErrorPage()
{
    return pageStart("Internal Error") +
           "<p class=\"p3\">This utility application has become corrupted. Higher level "
           "functionality such as starting, stopping and re-reading the server will no longer "
           "be possible. Please contact The Brellin for further assistance " +
           std::string(Settings::supportAddress) + ".</p>" + pageEnd();
}

std::string writeFailurePage()
{
    return pageStart("Failed to open file in write mode") +
           "<p class=\"p3\">Please ensure you have the correct permissions to write to both the "
           "directory and the file in question.<br></p>" +
           pageEnd();
}

std::string unexpectedErrorPage(int code)
{
    std::string page = pageStart("Unkown Error") +
                       "<p class=\"p2\">An unexpected form of error occurred.</p>"
                       "<p class=\"p3\">" +
                       Licensing::errorText(code) +
                       "</p>"
                       "<p class=\"p4\">Please contact The Brellin (" +
                       Settings::supportAddress + ") with the above details.<br>";
    const std::string log =
        Licensing::isServerInstalled() == ResultOk ? Licensing::serverLogPath() : std::string();
    if (!log.empty())
        page += "To further assist in addressing your issue, please send us the following "
                "file(s) :<br>Your server log file :<br>" +
                htmlText(log) + "<br>";
    return page + "</p>" + pageEnd();
}

std::string buildHelpPage(int code)
{
    // The pages depend on these class names: p2 to p4 for text, ul1 for the command list and
    // Apple-tab-span for its tabs. Renaming one here without changing the page functions loses
    // that style.
    std::string page = "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
                       "\"http://www.w3.org/TR/html4/strict.dtd\">"
                       "<html><head>"
                       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
                       "<meta http-equiv=\"Content-Style-Type\" content=\"text/css\">"
                       "<title>BKS 5.0v1 for OSX/Windows/Linux</title>"
                       "<meta name=\"Generator\" content=\"Cocoa HTML Writer\">"
                       "<meta name=\"CocoaVersion\" content=\"949\">"
                       "<style type=\"text/css\">"
                       "p.p1 {margin: 0.0px 0.0px 14.0px 0.0px; font: 18.0px Arial}"
                       "p.p2 {margin: 0.0px 0.0px 12.0px 0.0px; font: 12.0px Arial}"
                       "p.p3 {margin: 0.0px 0.0px 14.0px 0.0px; font: 14.0px Arial}"
                       "p.p4 {margin: 0.0px 0.0px 14.0px 0.0px; font: 12.0px Arial}"
                       "span.s1 {text-decoration: underline ; color: #1943bb}"
                       "span.Apple-tab-span {white-space:pre}"
                       "ul.ul1 {list-style-type: square}"
                       "</style>"
                       "</head>";
    switch (code) {
    // Failures of starting, stopping, reaching or re-reading the server lead to the commands for
    // doing the same by hand in a terminal.
    case ResultServiceConnectFailed:
    case ResultServerStartFailed:
    case ResultServerStopFailed:
    case ResultServerCommandFailed:
    case ResultServerNotRunning:
    case ResultRereadLaunchFailed:
        page += manualControlPage();
        break;
    case ResultServerStatusUnverified:
        page += statusUnverifiedPage();
        break;
    case ResultServerNotInstalled:
        page += serverNotInstalledPage();
        break;
    case ResultServerObsolete:
        page += serverObsoletePage();
        break;
    case ResultNotRoot:
    case ResultInsufficientPrivileges:
    case ResultElevatedExecFailed:
        page += authenticationFailurePage();
        break;
    case ResultHelperToolMissing:
        page += internalErrorPage();
        break;
    case ResultDestinationWriteFailed:
        page += writeFailurePage();
        break;
    // A code without its own case lands here, ResultOk included, and then reads as an unexpected
    // error.
    default:
        page += unexpectedErrorPage(code);
        break;
    }
    return page + "</html>";
}

} // namespace Brellin::HelpPages
