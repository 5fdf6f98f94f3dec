/*
 * Checks how the licence server's files are located: fixed paths under a system root, the server
 * folder read from the launchd property list, the XML decoding used for that, the server log and
 * the licence search path. Tests that need files build a SimInstallation, alter its files or the
 * environment, then compare the result codes and strings that come back. Expected paths are
 * therefore built with the simulation's root in front, and a variable has to stay set until the
 * call under test returns. Tables of cases feed the parameterised tests, and the case name becomes
 * part of the test name.
 */
#include "Core/Licensing/serverpaths.h"

#include "Core/Licensing/xmlreferences_p.h"
#include "Core/Licensing/statuslog.h"
#include "tests/support/siminstallation.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

using namespace Brellin::Licensing;
using BrellinTest::ScopedEnv;
using BrellinTest::SimInstallation;
using BrellinTest::writeFile;

namespace {

// Both folders end in a slash, so file names are appended without one. The search path's joiner
// adds another: "FLEXlm/" followed by "/:" gives "FLEXlm//:", and the expected strings below count
// on that double slash.
const std::string dataFolder = "/Library/Application Support/TheBrellin/FLEXlm/";
const std::string licenseFolder = "/usr/local/brellin/FLEXlm/";

// The two variables are kept out of the way for the whole test, since a value inherited from the
// shell would change the log and search path results. A test that needs a value declares its own
// ScopedEnv in its body, which ends before these members do.
class ServerPaths : public ::testing::Test
{
protected:
    SimInstallation sim;
    ScopedEnv noServerLog{"BRELLIN_SERVER_LOG"};
    ScopedEnv noLicenseFile{"BRELLIN_LICENSE_FILE"};

    std::string data() const { return sim.path(dataFolder); }
    std::string defaultLog() const { return data() + "log/brellin.log"; }
    // A folder under the root, made fresh.
    std::string folder(const std::string &name) const
    {
        const std::string path = sim.path("/" + name);
        mkdir(path.c_str(), 0755);
        return path;
    }
};

} // namespace

TEST_F(ServerPaths, FixedPathsLieUnderTheSystemRoot)
{
    EXPECT_EQ(appSupportDir(), data());
    EXPECT_EQ(statusLogPath(), data() + "log/serverStatus.log");
    EXPECT_EQ(defaultLicenseFilePath(), data() + "brellin.lic");
    EXPECT_EQ(launchdPlistPath(), sim.plistPath());
    EXPECT_EQ(serverLogLocationText(), data() + "log");
}

// Stands outside the fixture because it wants no simulated root: with BRELLIN_SYSTEM_ROOT out of
// the way the same functions must return the bare system paths, with no prefix.
TEST(ServerPathsWithoutRoot, FixedPathsAreThoseOfTheSystem)
{
    ScopedEnv noRoot("BRELLIN_SYSTEM_ROOT");
    ScopedEnv noLicenseFile("BRELLIN_LICENSE_FILE");
    EXPECT_EQ(appSupportDir(), dataFolder);
    EXPECT_EQ(statusLogPath(), dataFolder + "log/serverStatus.log");
    EXPECT_EQ(defaultLicenseFilePath(), dataFolder + "brellin.lic");
    EXPECT_EQ(launchdPlistPath(), "/Library/LaunchDaemons/com.brellin.lmgrd.plist");
    EXPECT_EQ(licenseSearchPath(), dataFolder + "/:" + licenseFolder);
}

TEST_F(ServerPaths, InstalledServerIsFoundThroughItsPropertyList)
{
    EXPECT_EQ(isServerInstalled(), ResultOk);
    // The output string starts with a wrong value so that a lookup which leaves it alone is
    // noticed: success has to overwrite it, and failure, in the tests below, has to empty it.
    std::string directory = "stale";
    EXPECT_EQ(serverInstallDir(directory), ResultOk);
    EXPECT_EQ(directory, sim.serverDir());
}

TEST_F(ServerPaths, NoPropertyListMeansNotInstalled)
{
    ASSERT_EQ(std::remove(sim.plistPath().c_str()), 0);
    EXPECT_EQ(isServerInstalled(), ResultServerNotInstalled);
    std::string directory = "stale";
    EXPECT_EQ(serverInstallDir(directory), ResultServerNotInstalled);
    EXPECT_EQ(directory, "");
}

TEST_F(ServerPaths, UnreadablePropertyListReadsAsMissingRights)
{
    // Mode 0600 shuts out a user who does not own the list. isServerInstalled() still succeeds
    // because it goes by the list being there, whereas serverInstallDir() has to read it and
    // answers ResultNotRoot, which callers can tell apart from a server that is not installed.
    chmod(sim.plistPath().c_str(), 0600);
    EXPECT_EQ(BrellinTest::runAsNobody([] {
                  std::string directory = "stale";
                  // The three checks are folded into one value, 0 when they all hold, because that
                  // number is what comes back to be compared outside.
                  const bool right = isServerInstalled() == ResultOk &&
                                     serverInstallDir(directory) == ResultNotRoot &&
                                     directory.empty();
                  return right ? 0 : 1;
              }),
              0);
}

struct PlistCase
{
    const char *name;
    std::string contents;
    ResultCode expected;
    // Expected output of the lookup, without the program's name and without a slash at the end;
    // empty whenever the expected code is not ResultOk.
    std::string directory;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay in the
// namespace of PlistCase. Failures then show the case name in place of a dump of the object's
// bytes.
void PrintTo(const PlistCase &plistCase, std::ostream *stream)
{
    *stream << plistCase.name;
}

class PropertyListReading : public ::testing::TestWithParam<PlistCase>
{
};

// Presence and contents are judged apart: isServerInstalled() is ResultOk for each of these lists,
// even where serverInstallDir() finds no usable program path in the same file.
TEST_P(PropertyListReading, TakesTheFolderOfTheFirstProgramString)
{
    SimInstallation sim;
    writeFile(sim.plistPath(), GetParam().contents);
    EXPECT_EQ(isServerInstalled(), ResultOk);
    std::string directory = "stale";
    EXPECT_EQ(serverInstallDir(directory), GetParam().expected);
    EXPECT_EQ(directory, GetParam().directory);
}

// The path is looked for on the lines after the ProgramArguments key, so a string before the key
// or on its line does not count. It must start with a slash and have a closing tag, though that
// tag may come on a later line. References are decoded before the last slash is cut at:
// "/opt/bin&#x2F;lmgrd" becomes "/opt/bin/lmgrd" and yields "/opt/bin". Decoding happens in one
// pass, so "&amp;lt;" ends as "&lt;" and not as "<". Case names may hold letters, digits and
// underscores and must differ, as GoogleTest builds test names from them.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyListReading,
    ::testing::Values(
        PlistCase{"blanks_in_path",
                  "<dict>\n\t<key>Label</key>\n\t<string>com.brellin.lmgrd</string>\n"
                  "\t<key>ProgramArguments</key>\n\t<array>\n"
                  "\t\t<string>/Applications/Brellin Server/FLEX lm/lmgrd</string>\n"
                  "\t\t<string>-z</string>\n\t</array>\n</dict>\n",
                  ResultOk, "/Applications/Brellin Server/FLEX lm"},
        PlistCase{"no_program_arguments",
                  "<dict>\n\t<key>Label</key>\n\t<string>/opt/com.brellin.lmgrd</string>\n"
                  "</dict>\n",
                  ResultServerNotInstalled, ""},
        PlistCase{"key_without_string",
                  "<dict>\n\t<key>Label</key>\n\t<string>/opt/label</string>\n"
                  "\t<key>ProgramArguments</key>\n\t<array/>\n</dict>\n",
                  ResultServerNotInstalled, ""},
        PlistCase{"key_as_last_line", "<key>ProgramArguments</key>", ResultServerNotInstalled, ""},
        PlistCase{"string_without_slash",
                  "<key>ProgramArguments</key>\n<array>\n<string>lmgrd</string>\n",
                  ResultServerNotInstalled, ""},
        PlistCase{"relative_path",
                  "<key>ProgramArguments</key>\n<array>\n<string>-rf/lmgrd</string>\n",
                  ResultServerNotInstalled, ""},
        PlistCase{"no_closing_tag", "<key>ProgramArguments</key>\n<string>/opt/bin/lmgrd\n",
                  ResultServerNotInstalled, ""},
        PlistCase{"key_and_string_on_one_line",
                  "<key>ProgramArguments</key><array><string>/opt/bin/lmgrd</string>\n",
                  ResultServerNotInstalled, ""},
        PlistCase{"closing_tag_on_a_later_line",
                  "<key>ProgramArguments</key>\n<string>/opt/a/lmgrd\n<string>x</string>\n",
                  ResultOk, "/opt/a"},
        PlistCase{"escaped_characters",
                  "<key>ProgramArguments</key>\n<array>\n"
                  "<string>/opt/a&amp;b/&lt;c&gt; &quot;d&quot; &apos;e&apos;/lmgrd</string>\n",
                  ResultOk, "/opt/a&b/<c> \"d\" 'e'"},
        PlistCase{"character_references",
                  "<key>ProgramArguments</key>\n<array>\n"
                  "<string>/opt/a&#38;b&#x26;c&#47;d/lmgrd</string>\n",
                  ResultOk, "/opt/a&b&c/d"},
        PlistCase{"escaped_slash_is_cut_like_a_slash",
                  "<key>ProgramArguments</key>\n<array>\n<string>/opt/bin&#x2F;lmgrd</string>\n",
                  ResultOk, "/opt/bin"},
        // The tags are cut at the list's own '>' and '<', not at escaped ones.
        PlistCase{"reference_after_the_closing_tag",
                  "<key>ProgramArguments</key>\n<array>\n"
                  "<string>/opt/bin/lmgrd</string>&lt;x\n",
                  ResultOk, "/opt/bin"},
        PlistCase{"reference_before_the_opening_tag",
                  "<key>ProgramArguments</key>\n<array>\n"
                  "a&gt;<string>/opt/bin/lmgrd</string>\n",
                  ResultOk, "/opt/bin"},
        PlistCase{"decoded_once",
                  "<key>ProgramArguments</key>\n<array>\n"
                  "<string>/opt/&amp;lt;&#38;amp;&#38;#47;/lmgrd</string>\n",
                  ResultOk, "/opt/&lt;&amp;&#47;"}),
    [](const ::testing::TestParamInfo<PlistCase> &info) { return info.param.name; });

// Someone who can write /Library/LaunchDaemons could leave something that never ends in
// the list's place; it reads as a list that cannot be read.
class SpecialPropertyList : public ServerPaths,
                            public ::testing::WithParamInterface<BrellinTest::SpecialFile>
{
};

// Runs the lookup in a child with a time limit and a cap on its memory, so that a read that never
// ends fails this test and does not stall the whole run. The child describes what went wrong as
// text, and an empty string means that all was well.
TEST_P(SpecialPropertyList, ReadsAsUnreadableAtOnce)
{
    ASSERT_TRUE(BrellinTest::plantSpecialFile(GetParam(), sim.plistPath()));
    const std::string outcome = BrellinTest::runInChildWithin(10, [] {
        // Reading /dev/zero as lines would take all the memory there is.
        BrellinTest::capAddressSpace(256 << 20);
        std::string directory = "stale";
        const ResultCode result = serverInstallDir(directory);
        if (result != ResultNotRoot || !directory.empty())
            return "result " + std::to_string(result) + ", folder '" + directory + "'";
        // The status log does not pass ResultNotRoot on: a list that cannot be read gives
        // ResultServerNotInstalled here, the same code as no list at all.
        const ResultCode status = writeServerStatusLog();
        return status == ResultServerNotInstalled ? "" : "status log " + std::to_string(status);
    });
    EXPECT_EQ(outcome, "");
    // Still ResultOk, since this check does not depend on reading the file.
    EXPECT_EQ(isServerInstalled(), ResultOk);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecialPropertyList,
                         ::testing::ValuesIn(BrellinTest::allSpecialFiles),
                         [](const auto &info) { return BrellinTest::specialFileName(info.param); });

// The list is written as XML: a folder with '&', '<' or '\'' in its name is escaped there.
TEST(EscapedServerFolder, IsFoundAndItsLmutilRuns)
{
    const std::string folder = "/opt/R&D <new> it's/bin";
    SimInstallation sim(SimInstallation::Running, folder);
    // Makes sure the simulated list really holds escaped text, as the lookup would otherwise pass
    // without decoding anything. The apostrophe stands unescaped, which XML permits in text.
    ASSERT_NE(BrellinTest::readFile(sim.plistPath()).find("/opt/R&amp;D &lt;new&gt; it's/bin"),
              std::string::npos);
    std::string directory;
    EXPECT_EQ(serverInstallDir(directory), ResultOk);
    EXPECT_EQ(directory, sim.path(folder));
    EXPECT_EQ(writeServerStatusLog(), ResultOk);
    // A call is recorded as its arguments with the program's path first, so the front element
    // proves that the decoded folder, blanks and quote included, was the one used to start lmutil.
    const auto calls = sim.calls("lmutil");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].front(), sim.path(folder) + "/lmutil");
}

struct ReferenceCase
{
    const char *name;
    std::string text;
    std::string decoded;
};

void PrintTo(const ReferenceCase &referenceCase, std::ostream *stream)
{
    *stream << referenceCase.name;
}

class XmlReferences : public ::testing::TestWithParam<ReferenceCase>
{
};

// Works on the decoder alone, without a property list. Whatever it does not recognise has to come
// back unchanged, character for character, and there is no error result.
TEST_P(XmlReferences, AreDecodedOnceOrLeftAsWritten)
{
    EXPECT_EQ(Detail::decodeXmlReferences(GetParam().text), GetParam().decoded);
}

// In "decimal_and_hex", &#38; and &#x26; both give '&', &#x4A; and &#x4a; give 'J', leading zeros
// are allowed, and &#X26; stays because XML wants a small x. Names are case-sensitive and need
// their semicolon. Numbers outside XML's character range are left alone: zero, most control
// characters, surrogates such as D800, FFFE, and anything above 10FFFF. The number with 23 digits
// would overflow an integer, so it must not wrap round into a valid character. The "utf8" case
// covers results of two, three and four bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlReferences,
    ::testing::Values(
        ReferenceCase{"named", "&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        ReferenceCase{"decimal_and_hex", "&#38;&#x26;&#X26;&#x4A;&#x4a;&#0065;", "&&&#X26;JJA"},
        ReferenceCase{"utf8", "&#xE9;&#x20AC;&#x1F600;", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        ReferenceCase{"decoded_once", "&amp;lt; &amp;#38;", "&lt; &#38;"},
        ReferenceCase{"unknown_name", "&nbsp; &AMP; &amp", "&nbsp; &AMP; &amp"},
        ReferenceCase{"no_digits", "&#; &#x; &#-1; &# 38;", "&#; &#x; &#-1; &# 38;"},
        ReferenceCase{"not_a_character", "&#0;&#x8;&#xD800;&#xFFFE;&#x110000;",
                      "&#0;&#x8;&#xD800;&#xFFFE;&#x110000;"},
        ReferenceCase{"beyond_any_number", "&#99999999999999999999999;&#x10FFFF;",
                      "&#99999999999999999999999;\xF4\x8F\xBF\xBF"},
        ReferenceCase{"ampersand_at_the_end", "a&", "a&"},
        ReferenceCase{"nothing_to_decode", "/opt/bin", "/opt/bin"}),
    [](const ::testing::TestParamInfo<ReferenceCase> &info) { return info.param.name; });

// How the server log is found: value of BRELLIN_SERVER_LOG ("@" stands for a folder
// under the root that holds brellin.log, "#" for one without it), whether the default
// log folder exists, and the expected path ("=" is the default log, "" none).
struct LogCase
{
    const char *name;
    std::string value;
    bool defaultFolder;
    std::string expected;
};

void PrintTo(const LogCase &logCase, std::ostream *stream)
{
    *stream << logCase.name;
}

// Adds the parameter through WithParamInterface because ServerPaths already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class ServerLogPath : public ServerPaths, public ::testing::WithParamInterface<LogCase>
{
protected:
    // Puts the real folders, known only at run time, in place of the markers. The first '@' and
    // the first '#' are replaced, which is enough for cases with one marker at most:
    // "@/brellin.log" becomes the folder's path followed by "/brellin.log". Text without a marker,
    // the empty string included, comes back as it was.
    std::string expand(std::string text, const std::string &with, const std::string &without)
    {
        for (auto [marker, path] : {std::pair{'@', with}, std::pair{'#', without}}) {
            const auto at = text.find(marker);
            if (at != std::string::npos)
                text.replace(at, 1, path);
        }
        return text;
    }
};

TEST_P(ServerLogPath, FallsBackToTheDefaultFolder)
{
    const std::string with = folder("logs");
    writeFile(with + "/brellin.log", "log\n");
    const std::string without = folder("empty");
    // rmdir() removes empty folders only, so the default log has to go first.
    if (!GetParam().defaultFolder) {
        std::remove(defaultLog().c_str());
        ASSERT_EQ(rmdir((data() + "log").c_str()), 0);
    }
    // The pointer keeps the variable set until the test ends; a ScopedEnv local to the if would be
    // gone before serverLogPath() is called. For "unset" nothing is created, which differs from
    // the cases where the variable holds just blanks.
    std::unique_ptr<ScopedEnv> variable;
    if (GetParam().value != "unset")
        variable = std::make_unique<ScopedEnv>("BRELLIN_SERVER_LOG",
                                               expand(GetParam().value, with, without));
    const std::string expected =
        GetParam().expected == "=" ? defaultLog() : expand(GetParam().expected, with, without);
    EXPECT_EQ(serverLogPath(), expected);
}

// The value is trimmed, then taken as a log file or as a folder holding brellin.log; a slash at
// its end is not doubled. If it leads to no log, the default one is used, and without the default
// folder the answer is empty. A usable value does not need the default folder, as the last case
// shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerLogPath,
    ::testing::Values(LogCase{"unset", "unset", true, "="},
                      LogCase{"unset_without_default", "unset", false, ""},
                      LogCase{"directory", "@", true, "@/brellin.log"},
                      LogCase{"directory_with_slash", "@/", true, "@/brellin.log"},
                      LogCase{"directory_with_blanks_around", " \t@/\n", true, "@/brellin.log"},
                      LogCase{"directory_without_log_file", "#", true, "="},
                      LogCase{"file", "@/brellin.log", true, "@/brellin.log"},
                      LogCase{"blanks_only", "   ", true, "="},
                      LogCase{"blanks_only_without_default", "   ", false, ""},
                      LogCase{"missing_path", "@/nothing/here", true, "="},
                      LogCase{"missing_path_without_default", "@/nothing", false, ""},
                      LogCase{"directory_without_default", "@", false, "@/brellin.log"}),
    [](const ::testing::TestParamInfo<LogCase> &info) { return info.param.name; });

// The text is for reading, so the value appears exactly as set: the label's own blank and the
// value's two make three after the colon. serverLogPath(), by contrast, trims.
TEST_F(ServerPaths, LogLocationTextShowsTheVariableUntrimmed)
{
    ScopedEnv variable("BRELLIN_SERVER_LOG", "  /var/log/x ");
    EXPECT_EQ(serverLogLocationText(),
              data() + "log\nBRELLIN_SERVER_LOG environment variable is set to :   /var/log/x ");
}

// The data folder comes first and the fixed licence folder last, with an optional entry between
// them. Inner blocks limit each variable's life, so one setting cannot leak into the next check.
TEST_F(ServerPaths, SearchPathJoinsItsFoldersWithSlashColon)
{
    const std::string tail = "/:" + sim.path(licenseFolder);
    EXPECT_EQ(licenseSearchPath(), data() + tail);

    const std::string licenses = folder("licenses");
    writeFile(licenses + "/brellin.lic", "VENDOR brellin\n");
    {
        // A licence file stands for the folder it lies in, so "/brellin.lic" is dropped along with
        // the blank and the tab around the value.
        ScopedEnv variable("BRELLIN_LICENSE_FILE", " " + licenses + "/brellin.lic\t");
        EXPECT_EQ(licenseSearchPath(), data() + "/:" + licenses + tail);
    }
    {
        ScopedEnv variable("BRELLIN_LICENSE_FILE", licenses);
        EXPECT_EQ(licenseSearchPath(), data() + "/:" + licenses + tail);
    }
    {
        // A path that does not exist adds no entry, not even an empty one between two joiners.
        ScopedEnv variable("BRELLIN_LICENSE_FILE", licenses + "/missing.lic");
        EXPECT_EQ(licenseSearchPath(), data() + tail);
    }
    // This setting outlives the call, unlike the scoped variables, and is emptied again below so
    // that later tests in the same process do not find the folder in their search path.
    setExtraLicenseDir("/opt/extra licenses");
    EXPECT_EQ(licenseSearchPath(), data() + "/:/opt/extra licenses" + tail);
    setExtraLicenseDir("");
    // Built afresh on every call: the environment's latest value counts.
    EXPECT_EQ(licenseSearchPath(), data() + tail);
}

TEST_F(ServerPaths, ObsoleteStartupItem)
{
    EXPECT_EQ(checkServerObsolete(), ResultOk);
    const std::string item = sim.path("/Library/StartupItems/BrellinFLEXlmServer");
    // mkdir() makes one level at a time, so the parent comes first. The assertion also shows that
    // the simulation starts without a StartupItems folder.
    ASSERT_EQ(mkdir(sim.path("/Library/StartupItems").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(item.c_str(), 0755), 0);
    writeFile(item + "/BrellinFLEXlmServer", "#!/bin/sh\n", 0755);
    EXPECT_EQ(checkServerObsolete(), ResultServerObsolete);
}

TEST(Names, HostAndUser)
{
    // The array is zeroed and one byte is held back from gethostname(), which need not terminate a
    // name it had to cut. The last byte thus stays zero.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(hostName(), host);
    EXPECT_FALSE(hostName().empty());
    EXPECT_EQ(userName(), getpwuid(getuid())->pw_name);
    // The name has to follow the user the code runs as, so a name remembered from the call above
    // would fail here.
    EXPECT_EQ(BrellinTest::runAsNobody([] { return userName() == "nobody" ? 0 : 1; }), 0);
}
