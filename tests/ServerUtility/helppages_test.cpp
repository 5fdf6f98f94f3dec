/*
 * Builds help pages and the user guide path from a temporary system root and compares them with
 * the expected text. The root is chosen through the BRELLIN_SYSTEM_ROOT variable, so a test has to
 * set it before it calls into HelpPages or Licensing. A launchd plist written under that root
 * decides which installation directory the pages name. Some checks look at the raw HTML, others at
 * the text a QTextDocument makes of it.
 */
#include "ServerUtility/helppages.h"

#include "Core/Base/settings.h"
#include "Core/Licensing/licensing.h"
#include "tests/support/siminstallation.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTextDocument>

#include <sys/stat.h>

#include <filesystem>

namespace {

using BrellinTest::ScopedEnv;
using BrellinTest::SimInstallation;
using BrellinTest::TempDir;
namespace HelpPages = Brellin::HelpPages;
namespace Licensing = Brellin::Licensing;

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The path goes into the XML as it is, so a caller whose path holds & or < has to pass it already
// escaped.
std::string plistNaming(const std::string &lmgrd)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>ProgramArguments</key>\n\t<array>\n\t\t<string>" +
           lmgrd + "</string>\n\t</array>\n</dict>\n</plist>\n";
}

TEST(UserGuidePathTest, InstalledAndNotInstalled)
{
    // Locals are destroyed in reverse order, so the ScopedEnv goes before the directory its
    // variable points at.
    TempDir root;
    ScopedEnv systemRoot("BRELLIN_SYSTEM_ROOT", root.path());
    // With no plist the guide is looked for below the system root, in a folder spelled "docs".
    EXPECT_EQ(HelpPages::userGuidePath(),
              root.path() + "/Applications/TheBrellin/Keystane5.0/docs/BKS_5.0.pdf");

    // mkdir makes one level at a time, so /Library has to come before LaunchDaemons.
    ASSERT_EQ(mkdir((root.path() + "/Library").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root.path() + "/Library/LaunchDaemons").c_str(), 0755), 0);
    BrellinTest::writeFile(Licensing::launchdPlistPath(),
                           plistNaming("/Applications/TheBrellin/Keystane5.0/bin/lmgrd"));
    // Now the path follows lmgrd: /Applications/TheBrellin/Keystane5.0/bin/lmgrd loses bin/lmgrd
    // and gains Docs/BKS_5.0.pdf. The folder is spelled "Docs" here, and the system root is not
    // put in front.
    EXPECT_EQ(HelpPages::userGuidePath(), "/Applications/TheBrellin/Keystane5.0/Docs/BKS_5.0.pdf");
}

TEST(HelpPagesTest, ManualControlWithoutInstallation)
{
    TempDir root;
    ScopedEnv systemRoot("BRELLIN_SYSTEM_ROOT", root.path());
    const std::string page = HelpPages::buildHelpPage(ResultRereadLaunchFailed);

    // A search with rfind from position 0 can match at the very start or nowhere, which makes it a
    // prefix test.
    EXPECT_EQ(page.rfind("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" ", 0), 0u);
    // The two closing tags have 7 characters apiece, hence 14.
    EXPECT_EQ(page.substr(page.size() - 14), "</body></html>");
    EXPECT_TRUE(contains(page, "sudo " + root.path() +
                                   "/Applications/TheBrellin/Keystane5.0/bin/lmutil lmreread -c " +
                                   Licensing::defaultLicenseFilePath() + "</li>"));
    EXPECT_TRUE(contains(page, "<i>Starting</i> <span class=\"Apple-tab-span\">\t</span>sudo "
                               "/bin/launchctl load -w " +
                                   Licensing::launchdPlistPath() + "</li>"));
    EXPECT_TRUE(contains(page, "<i>Stopping</i> <span class=\"Apple-tab-span\">\t</span>sudo "
                               "/bin/launchctl unload -w " +
                                   Licensing::launchdPlistPath() + "</li>"));
    EXPECT_TRUE(contains(page, "see the user guide at " + HelpPages::userGuidePath() + "</p>"));
    const std::string footer = std::string("<CENTER><a href=\"") +
                               Brellin::Settings::licensingPageAddress +
                               "\">www.brellin.example/licensing</a></CENTER></body>";
    EXPECT_TRUE(contains(page, footer));

    // The unclosed first paragraph and the bare <p> still read in order.
    QTextDocument document;
    document.setHtml(QString::fromLatin1(page.c_str()));
    const QString text = document.toPlainText();
    const qsizetype intro = text.indexOf("It is possible to start");
    const qsizetype list = text.indexOf(" lmreread -c ");
    const qsizetype closing = text.indexOf("For more detailed instructions");
    // indexOf gives -1 for text it does not find. With intro at 0 or more and the two strict
    // comparisons after it, the three passages must be present as well as in order.
    EXPECT_GE(intro, 0);
    EXPECT_LT(intro, list);
    EXPECT_LT(list, closing);
}

TEST(HelpPagesTest, UnexpectedErrorNamesTheServerLogWhenThereIsOne)
{
    SimInstallation sim;
    const std::string withLog = HelpPages::buildHelpPage(ResultCustomError);
    EXPECT_TRUE(contains(withLog, std::string("<p class=\"p3\">") +
                                      Licensing::errorText(ResultCustomError) + "</p>"));
    EXPECT_TRUE(
        contains(withLog, "Your server log file :<br>" + Licensing::serverLogPath() + "<br></p>"));

    // Once the log directory is gone no server log path is reported. The ASSERT ends the test if
    // one still is, as the page checks below depend on it.
    std::filesystem::remove_all(sim.path("/Library/Application Support/TheBrellin/FLEXlm/log"));
    ASSERT_EQ(Licensing::serverLogPath(), "");
    const std::string withoutLog = HelpPages::buildHelpPage(-4963);
    EXPECT_FALSE(contains(withoutLog, "send us the following file(s)"));
    // The closing sentence now runs straight into the footer, with no file list between them.
    EXPECT_TRUE(contains(withoutLog, ") with the above details.<br></p><CENTER>"));
}

// An installation whose paths hold HTML's own characters: the pages show them as they are.
TEST(HelpPagesTest, PathsShowAsTheyAre)
{
    TempDir temp;
    const std::string root = temp.path() + "/R&D <new> it's";
    ScopedEnv systemRoot("BRELLIN_SYSTEM_ROOT", root);
    // create_directories also makes the parents, among them the oddly named root itself, which
    // TempDir did not create.
    std::filesystem::create_directories(root + "/Library/LaunchDaemons");
    std::filesystem::create_directories(root +
                                        "/Library/Application Support/TheBrellin/FLEXlm/log");
    // Escaped for XML, this reads as /opt/a&b <c>/bin/lmgrd once parsed. That is the form the
    // checks on the shown text expect.
    BrellinTest::writeFile(Licensing::launchdPlistPath(),
                           plistNaming("/opt/a&amp;b &lt;c&gt;/bin/lmgrd"));
    BrellinTest::writeFile(Licensing::serverLogPath(), "");
    ASSERT_EQ(Licensing::serverLogPath(),
              root + "/Library/Application Support/TheBrellin/FLEXlm/log/brellin.log");

    // Rendering the page decodes its entities, so the comparison is with what a user reads. An
    // unescaped <c> would be taken for a tag and vanish from the text.
    const auto shown = [](int code) {
        QTextDocument document;
        document.setHtml(QString::fromLatin1(HelpPages::buildHelpPage(code).c_str()));
        return document.toPlainText().toStdString();
    };
    const std::string manual = shown(ResultServerCommandFailed);
    EXPECT_TRUE(contains(manual, "sudo /opt/a&b <c>/bin/lmutil lmreread -c " +
                                     Licensing::defaultLicenseFilePath()));
    EXPECT_TRUE(contains(manual, "load -w " + Licensing::launchdPlistPath()));
    EXPECT_TRUE(contains(manual, "unload -w " + Licensing::launchdPlistPath()));
    EXPECT_TRUE(contains(manual, "see the user guide at /opt/a&b <c>/Docs/BKS_5.0.pdf"));
    EXPECT_TRUE(contains(shown(ResultCustomError), Licensing::serverLogPath()));

    // Escaped for HTML, blanks and all else as they are.
    EXPECT_TRUE(contains(HelpPages::buildHelpPage(ResultServerCommandFailed),
                         "sudo /opt/a&amp;b &lt;c&gt;/bin/lmutil lmreread -c "));
}

} // namespace
