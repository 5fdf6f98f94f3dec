// Outside values that reach commands and the report: environment variables and the
// launchd property list. They must stay literal text and never run anything.

#include "Core/Licensing/diagnostics.h"
#include "Core/Licensing/servercontrol.h"
#include "Core/Licensing/serverpaths.h"
#include "Core/Licensing/statuslog.h"
#include "tests/support/siminstallation.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <random>

using namespace Brellin::Licensing;
using BrellinTest::readFile;
using BrellinTest::ScopedEnv;
using BrellinTest::SimInstallation;
using BrellinTest::writeFile;

namespace {

const std::string dataFolder = "/Library/Application Support/TheBrellin/FLEXlm/";

// Works in a folder of the root, where a command smuggled into a value would leave its
// "pwned" file.
class HostileBase : public ::testing::Test
{
protected:
    HostileBase()
    {
        char here[PATH_MAX];
        previousFolder = getcwd(here, sizeof here) ? here : "/";
        mkdir(workFolder().c_str(), 0755);
        EXPECT_EQ(chdir(workFolder().c_str()), 0);
    }
    // Members outlive the destructor's body, so sim still has its folders while they are searched
    // for pwned. The process leaves the work folder first.
    ~HostileBase() override
    {
        EXPECT_EQ(chdir(previousFolder.c_str()), 0);
        EXPECT_EQ(access((workFolder() + "/pwned").c_str(), F_OK), -1) << "a value was run";
        EXPECT_EQ(access(sim.path("/pwned").c_str(), F_OK), -1) << "a value was run";
    }

    std::string workFolder() const { return sim.path("/work"); }
    std::string rereadSearchPath() const
    {
        const auto calls = sim.calls("lmutil");
        // Needs one recorded call with seven arguments, the fourth being the search path. Any
        // other record gives a marker that equals no expected path, so the comparison fails
        // instead of an index running out of range.
        return calls.size() == 1 && calls[0].size() == 7 ? calls[0][3] : "<no re-read>";
    }

    SimInstallation sim{SimInstallation::Running};
    std::string previousFolder;
};

struct HostileCase
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    std::string value;
    bool folderName; // also made the name of a folder that holds a licence and a log
};

void PrintTo(const HostileCase &hostileCase, std::ostream *stream)
{
    *stream << hostileCase.name;
}

class HostileValue : public HostileBase, public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P(HostileValue, StaysLiteral)
{
    std::string value = GetParam().value;
    std::string folder;
    // The value becomes a single folder name here, which on common file systems means no slash and
    // at most 255 bytes. The raw values with /etc/passwd or with more than 10240 bytes break that
    // limit, so they go into the variables as they are.
    if (GetParam().folderName) {
        mkdir(sim.path("/hostile").c_str(), 0755);
        folder = sim.path("/hostile/" + value);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        writeFile(folder + "/brellin.lic", "VENDOR brellin\n");
        writeFile(folder + "/brellin.log", "hostile log\n");
        value = folder + "/brellin.lic";
    }
    ScopedEnv licenseFile("BRELLIN_LICENSE_FILE", value);
    // The licence variable names a file, the log variable the folder that holds brellin.log; a raw
    // value goes into both.
    ScopedEnv serverLog("BRELLIN_SERVER_LOG", folder.empty() ? value : folder);

    EXPECT_EQ(rereadLicenseServer(), ResultOk);
    // A folder from the variables stands between the two standard ones, joined by "/:", so the
    // order is data folder, hostile folder, /usr/local folder. A raw value adds nothing to this
    // path.
    const std::string joined = folder.empty() ? std::string() : "/:" + folder;
    EXPECT_EQ(rereadSearchPath(),
              sim.path(dataFolder) + joined + "/:" + sim.path("/usr/local/brellin/FLEXlm/"));

    ASSERT_EQ(writeDiagnostics(sim.path("/report.log")), ResultOk);
    const std::string report = readFile(sim.path("/report.log"));
    // The value must come back byte for byte, even where a line feed in it splits the report line.
    EXPECT_NE(report.find("\nBRELLIN_LICENSE_FILE : " + value +
                          "\nBRELLIN_SERVER_LOG : " + (folder.empty() ? value : folder) + "\n\n"),
              std::string::npos);
    if (!folder.empty()) {
        EXPECT_NE(report.find("Server Log Location : " + folder + "/brellin.log\n"),
                  std::string::npos);
        EXPECT_NE(report.find("\n==> hostile log\n"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileValue,
    ::testing::Values(
        HostileCase{"blanks", "two  blanks and one", true},
        HostileCase{"quotes", "it's \"quoted\"", true},
        HostileCase{"semicolon", "x; touch pwned;", true},
        HostileCase{"command_substitution", "$(touch pwned)", true},
        HostileCase{"backticks", "`touch pwned`", true},
        HostileCase{"line_feed", "first\nsecond", true}, HostileCase{"tab", "a\tb", true},
        HostileCase{"backslash_blank", "back\\ slash\\", true},
        HostileCase{"leading_dash", "-rf", true},
        HostileCase{"raw_leading_dash", "-c /etc/passwd", false},
        HostileCase{"raw_command", "$(touch pwned); `touch pwned` | touch pwned", false},
        HostileCase{"raw_ten_kilobytes", std::string(10240, 'A') + "$(touch pwned)", false}),
    [](const ::testing::TestParamInfo<HostileCase> &info) { return info.param.name; });

struct PlistCase
{
    const char *name;
    // A function instead of a text, because some lists need the server folder of the installation,
    // which exists only while the test runs.
    std::function<std::string(const SimInstallation &)> contents;
};

void PrintTo(const PlistCase &plistCase, std::ostream *stream)
{
    *stream << plistCase.name;
}

class MalformedPropertyList : public HostileBase, public ::testing::WithParamInterface<PlistCase>
{
};

// Installed, but with no usable program path: every operation answers with a code.
TEST_P(MalformedPropertyList, GivesAResultCode)
{
    writeFile(sim.plistPath(), GetParam().contents(sim));
    // For these lists the presence of the file is enough to count as installed; what needs the
    // program path fails.
    EXPECT_EQ(isServerInstalled(), ResultOk);
    std::string directory;
    EXPECT_EQ(serverInstallDir(directory), ResultServerNotInstalled);
    EXPECT_EQ(directory, "");
    bool running = false;
    // The running state does not depend on the path, so the simulated server is still found
    // running.
    EXPECT_EQ(serverStatus(running), ResultOk);
    EXPECT_TRUE(running);
    EXPECT_EQ(rereadLicenseServer(), ResultServerNotInstalled);
    EXPECT_EQ(writeServerStatusLog(), ResultServerNotInstalled);
    ASSERT_EQ(writeDiagnostics(sim.path("/report.log")), ResultOk);
    EXPECT_NE(readFile(sim.path("/report.log")).find("Server Installation Location Check Error"),
              std::string::npos);
    // An unusable path must not lead to a guessed program, so no lmutil call may be on record.
    EXPECT_TRUE(sim.calls("lmutil").empty());
}

std::string binaryBytes(const SimInstallation &)
{
    // The fixed seed gives the same 65536 bytes on each run, so a failure can be repeated.
    std::mt19937 generator(2024);
    std::string bytes;
    for (int index = 0; index < 64 * 1024; ++index)
        bytes += static_cast<char>(generator() & 0xff);
    return bytes;
}

// The path up to the NUL byte names the real lmutil: cut short, it would run it.
std::string nulByte(const SimInstallation &sim)
{
    return "<key>ProgramArguments</key>\n<array>\n<string>" + sim.serverDir() +
           std::string("/lmutil\0/x/lmgrd</string>\n", 27);
}

std::string tenMegabytes(const SimInstallation &)
{
    std::string text = "<key>ProgramArguments</key>\n<array>\n";
    const std::string line = "\t\t<string>no closing tag and no slash here at all\n";
    // Stops at the first length of 10485760 bytes or more. No string in it is closed and none
    // holds a slash, so the text offers no program path however far it is read.
    while (text.size() < 10 * 1024 * 1024)
        text += line;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedPropertyList,
    ::testing::Values(PlistCase{"binary_bytes", binaryBytes}, PlistCase{"nul_byte", nulByte},
                      PlistCase{"ten_megabytes", tenMegabytes},
                      PlistCase{"no_closing_tag",
                                [](const SimInstallation &sim) {
                                    // Names a full path to lmgrd but leaves its string open, which
                                    // must not count as a path.
                                    return "<key>ProgramArguments</key>\n<array>\n<string>" +
                                           sim.serverDir() + "/lmgrd\n";
                                }},
                      PlistCase{"string_without_slash",
                                [](const SimInstallation &) {
                                    // The string is closed properly, but without a slash there is
                                    // no folder to take from it.
                                    return std::string(
                                        "<key>ProgramArguments</key>\n<string>lmgrd</string>\n");
                                }}),
    [](const ::testing::TestParamInfo<PlistCase> &info) { return info.param.name; });

} // namespace
