#include "Core/Licensing/diagnostics.h"

#include "Core/Licensing/serverpaths.h"
#include "Core/Licensing/statuslog.h"
#include "tests/support/scriptedagent.h"
#include "tests/support/siminstallation.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <sstream>

using namespace Brellin::Licensing;
using BrellinTest::readFile;
using BrellinTest::ScopedEnv;
using BrellinTest::SimInstallation;
using BrellinTest::writeFile;

namespace {

// A final line feed adds no line: "a\nb" and "a\nb\n" both give two.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        result.push_back(line);
    return result;
}

void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text, so a replacement that contains from is not
    // replaced again. from must not be empty, as an empty text matches at each position without
    // end.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool isNameCharacter(char character)
{
    return std::isalnum(static_cast<unsigned char>(character)) || character == '-' ||
           character == '_' || character == '.';
}

// The host name where it stands as a word of its own.
void replaceHost(std::string &text, const std::string &host)
{
    for (auto at = text.find(host); at != std::string::npos; at = text.find(host, at + 1)) {
        // Dot, hyphen and underscore belong to names, so for the host mac the words imac and
        // mac.local stay, while [mac] is replaced.
        const bool alone =
            (at == 0 || !isNameCharacter(text[at - 1])) &&
            (at + host.size() == text.size() || !isNameCharacter(text[at + host.size()]));
        if (alone)
            text.replace(at, host.size(), "<HOST>");
    }
}

// Markers in place of what changes from run to run.
std::vector<std::string> normalized(std::string report, const std::string &root)
{
    // The root goes first: a host name standing inside its path would otherwise be replaced there,
    // and the root would no longer be found.
    replaceAll(report, root, "<ROOT>");
    replaceHost(report, hostName());
    // The user name is replaced only inside this phrase, since a name such as root can also stand
    // elsewhere in the report.
    replaceAll(report, "Current user [" + userName() + "]", "Current user [<USER>]");
    std::vector<std::string> result = lines(report);
    for (std::string &line : result) {
        if (line.rfind("Created by : ", 0) == 0)
            line = "Created by : <USER>";
        else if (line.rfind("Date : ", 0) == 0)
            line = "Date : <DATE>";
        else if (line.rfind("Operating system : Mac OSX [", 0) == 0)
            line = "Operating system : Mac OSX [<VERSION>] [<PROCESSOR>]";
    }
    return result;
}

void expectSameLines(const std::vector<std::string> &actual, const std::string &goldenName)
{
    const std::vector<std::string> expected =
        lines(readFile(std::string(BRELLIN_TEST_DATA_DIR) + "/" + goldenName));
    ASSERT_FALSE(expected.empty()) << goldenName;
    // Runs to the longer of the two, so surplus lines on either side fail with their line number.
    for (size_t line = 0; line < std::max(actual.size(), expected.size()); ++line) {
        EXPECT_EQ(line < actual.size() ? actual[line] : "<missing line>",
                  line < expected.size() ? expected[line] : "<no such line>")
            << goldenName << ":" << line + 1;
    }
}

class Diagnostics : public ::testing::Test
{
protected:
    // sim is a member and so exists before this body, which changes its server log. The fixed mask
    // and mode keep the permission lines independent of the caller's umask.
    Diagnostics()
    {
        previousMask = umask(022);
        chmod(serverLog().c_str(), 0644);
    }
    ~Diagnostics() override { umask(previousMask); }

    std::string serverLog() const { return appSupportDir() + "log/brellin.log"; }
    std::string reportPath() const { return sim.path("/report.log"); }
    // Writes the report and returns it, asserting nothing about its content.
    std::string report()
    {
        EXPECT_EQ(writeDiagnostics(reportPath()), ResultOk);
        return readFile(reportPath());
    }
    // The same, written by an ordinary user into a folder of its own.
    std::string reportAsNobody()
    {
        const std::string folder = sim.path("/out");
        mkdir(folder.c_str(), 0777);
        chmod(folder.c_str(), 0777);
        const std::string path = folder + "/report.log";
        EXPECT_EQ(BrellinTest::runAsNobody(
                      [&path] { return writeDiagnostics(path) == ResultOk ? 0 : 1; }),
                  0);
        return readFile(path);
    }

    SimInstallation sim{SimInstallation::Running};
    // Without a value the variable is unset while the test runs; a test that needs one puts a
    // second ScopedEnv on top.
    ScopedEnv noLicenseFile{"BRELLIN_LICENSE_FILE"};
    ScopedEnv noServerLog{"BRELLIN_SERVER_LOG"};
    mode_t previousMask;
};

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(Diagnostics, ReportOfARunningServer)
{
    ScopedEnv licenseFile("BRELLIN_LICENSE_FILE", defaultLicenseFilePath());
    ASSERT_EQ(writeServerStatusLog(), ResultOk);
    expectSameLines(normalized(report(), sim.root()), "report_running.txt");
}

TEST_F(Diagnostics, ReportWithoutAnInstalledServer)
{
    ScopedEnv serverLogVariable("BRELLIN_SERVER_LOG", "/var/log/brellin");
    // Comes before the removal, because writing the status log needs the server's folder, which is
    // looked up in the property list.
    ASSERT_EQ(writeServerStatusLog(), ResultOk);
    ASSERT_EQ(std::remove(sim.plistPath().c_str()), 0);
    expectSameLines(normalized(report(), sim.root()), "report_not_installed.txt");
}

TEST_F(Diagnostics, WithoutRightsTheServerStateIsUnknown)
{
    BrellinTest::ScriptedAgent agent(BrellinTest::ScriptedAgent::Deny);
    const std::string text = report();
    EXPECT_TRUE(contains(text, "\nUser has admin privileges : NO\n"));
    // Missing rights do not stop the report: the server state becomes UNKNOWN and the reason gets
    // a line of its own.
    EXPECT_TRUE(contains(text, "\nIs Server Running : UNKNOWN\n"
                               "Server Running Test Error : You must be root to perform this "
                               "action.\nServer Installation Location : "));
}

TEST_F(Diagnostics, StoppedServerHasNoErrorLine)
{
    sim.setRunning(false);
    EXPECT_TRUE(contains(report(), "\nIs Server Running : NO\nServer Installation Location : " +
                                       sim.serverDir() + "\n\n"));
}

TEST_F(Diagnostics, UnknownInstallationFolderShowsTheCheckError)
{
    // The list exists but names no program, so the location line gives way to the error text.
    writeFile(sim.plistPath(), "<dict/>\n");
    EXPECT_TRUE(contains(report(), std::string("\nServer Installation Location Check Error : ") +
                                       errorText(ResultServerNotInstalled) + "\n\n"));
}

TEST_F(Diagnostics, EmptyVariableIsNotUnset)
{
    ScopedEnv licenseFile("BRELLIN_LICENSE_FILE", "");
    EXPECT_TRUE(contains(report(), "\nBRELLIN_LICENSE_FILE : \nBRELLIN_SERVER_LOG : Not Set\n"));
}

TEST_F(Diagnostics, MissingStatusLogHasNoSection)
{
    const std::string text = report();
    EXPECT_FALSE(contains(text, "LmUtil Output"));
    EXPECT_TRUE(contains(text, "END FILE CONTENTS ==>\n\n=================================="));
}

TEST_F(Diagnostics, UnknownServerLogClosesItsSection)
{
    ASSERT_EQ(std::remove(serverLog().c_str()), 0);
    // rmdir takes only an empty folder, so the log has to go first.
    ASSERT_EQ(rmdir((appSupportDir() + "log").c_str()), 0);
    EXPECT_TRUE(contains(report(), "\n\nServer Log Location location unkown!\n" +
                                       std::string(69, '=') + "\n"));
}

TEST_F(Diagnostics, PermissionsFollowTheModeBits)
{
    // 0640 is 6, 4 and 0: read and write for the owner, read for the group, nothing for others.
    chmod(serverLog().c_str(), 0640);
    EXPECT_TRUE(contains(report(), "File Permissions Owner : Read[YES] Write[YES]\n"
                                   "File Permissions Group : Read[YES] Write[NO]\n"
                                   "File Permissions Other : Read[NO] Write[NO]\n"
                                   "Current user [root] permissions  : Read[YES] Write[YES]\n\n"
                                   "BEGIN FILE CONTENTS ==>\n"));
}

TEST_F(Diagnostics, EmptyLogHasNoContentLines)
{
    writeFile(serverLog(), "", 0644);
    EXPECT_TRUE(contains(report(), "\nBEGIN FILE CONTENTS ==>\nEND FILE CONTENTS ==>\n\n"));
}

TEST_F(Diagnostics, UnreadableLogIsNamedButNotCopied)
{
    chmod(serverLog().c_str(), 0600);
    const std::string text = reportAsNobody();
    EXPECT_TRUE(contains(text, "Current user [nobody] permissions  : Read[NO] Write[NO]\n\n"
                               "ERROR : Unable to open " +
                                   serverLog() + "\n\n" + std::string(69, '=') + "\n"))
        << text;
    EXPECT_FALSE(contains(text, "BEGIN FILE CONTENTS"));
}

TEST_F(Diagnostics, ExistingReportIsReplaced)
{
    // Old bytes would stay behind the new text if the file were not truncated on opening.
    writeFile(reportPath(), std::string(100000, 'x'));
    const std::string text = report();
    EXPECT_EQ(text.rfind(std::string(65, '=') + "\n", 0), 0u);
    EXPECT_FALSE(contains(text, "xxxx"));
}

TEST_F(Diagnostics, WriteFailuresAreReported)
{
    // Small enough to sit in the stream's buffer until the file is closed.
    EXPECT_EQ(writeDiagnostics("/dev/full"), ResultDestinationWriteFailed);

    const std::string locked = sim.path("/locked");
    // With 0755 and root as its owner, the folder lets the other user in but not create a file.
    mkdir(locked.c_str(), 0755);
    const std::string path = locked + "/report.log";
    EXPECT_EQ(BrellinTest::runAsNobody([&path] {
                  return writeDiagnostics(path) == ResultDestinationWriteFailed ? 0 : 1;
              }),
              0);
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

struct UnameCase
{
    const char *name;
    const char *printed; // a printf format
    const char *expected;
};

// Without this the framework would print the struct as raw bytes.
void PrintTo(const UnameCase &unameCase, std::ostream *stream)
{
    *stream << unameCase.name;
}

class ProcessorType : public Diagnostics, public ::testing::WithParamInterface<UnameCase>
{
};

// "uname -p" is looked up through PATH, so a stand-in decides what it prints.
TEST_P(ProcessorType, IsTheTrimmedOutputOfUname)
{
    const std::string bin = sim.path("/fakebin");
    mkdir(bin.c_str(), 0755);
    // The text stands between single quotes in the script, so it must not contain one; the shell's
    // printf turns its \t and \n into characters.
    writeFile(bin + "/uname", std::string("#!/bin/sh\nprintf '") + GetParam().printed + "'\n",
              0755);
    ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
    EXPECT_TRUE(contains(report(), std::string("] [") + GetParam().expected + "]\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessorType,
    ::testing::Values(UnameCase{"prints_nothing", "", "Failed to get processor type"},
                      UnameCase{"trailing_white_space", "i386 \\t\\n\\n", "i386"},
                      UnameCase{"one_line", "x86_64\\n", "x86_64"}),
    [](const ::testing::TestParamInfo<UnameCase> &info) { return info.param.name; });

// The file dump against a plain line-by-line reading of the same bytes.
struct DumpCase
{
    const char *name;
    std::string contents;
};

void PrintTo(const DumpCase &dumpCase, std::ostream *stream)
{
    *stream << dumpCase.name;
}

class FileDump : public ::testing::TestWithParam<DumpCase>
{
};

TEST_P(FileDump, CopiesEveryLine)
{
    BrellinTest::TempDir folder;
    const std::string path = folder.file("dumped");
    writeFile(path, GetParam().contents, 0644);
    std::ostringstream dump;
    appendFileContents(dump, path, "HEADING\n");

    std::string expected = "BEGIN FILE CONTENTS ==>\n";
    std::istringstream reading(GetParam().contents);
    for (std::string line; std::getline(reading, line);)
        expected += "==> " + line + "\n";
    expected += "END FILE CONTENTS ==>\n\n";
    const std::string text = dump.str();
    ASSERT_EQ(text.rfind("HEADING\nFile Permissions Owner : Read[YES] Write[YES]\n", 0), 0u);
    const auto begin = text.find("BEGIN FILE CONTENTS ==>\n");
    ASSERT_NE(begin, std::string::npos);
    // A plain truth check keeps a failure message short, since the longest case holds 3 * 262144 +
    // 7 = 786439 bytes; the size check below still shows a difference in length.
    EXPECT_TRUE(text.compare(begin, std::string::npos, expected) == 0);
    EXPECT_EQ(text.size() - begin, expected.size());
}

// 262144 bytes. The cases below put a line feed at index 262143, the last of one block, and at
// index 262144, the first of the next.
const size_t block = 256 * 1024;

// The nul_bytes case gives its length of 6, as a string built from the bare literal would end at
// the first NUL byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileDump,
    ::testing::Values(DumpCase{"empty", ""}, DumpCase{"one_line", "one line\n"},
                      DumpCase{"no_final_line_feed", "first\nlast"},
                      DumpCase{"only_line_feeds", "\n\n\n"},
                      DumpCase{"carriage_returns_kept", "dos\r\nline\r\n"},
                      DumpCase{"nul_bytes", std::string("a\0b\n\0\n", 6)},
                      DumpCase{"line_longer_than_a_block", std::string(3 * block + 7, 'x')},
                      DumpCase{"line_feed_ends_a_block", std::string(block - 1, 'y') + "\nz\n"},
                      DumpCase{"line_feed_starts_a_block", std::string(block, 'y') + "\nz"},
                      DumpCase{"many_lines",
                               [] {
                                   std::string text;
                                   for (int line = 0; line < 20000; ++line)
                                       text += "line " + std::to_string(line) + "\n";
                                   return text;
                               }()}),
    [](const ::testing::TestParamInfo<DumpCase> &info) { return info.param.name; });

TEST(FileDumpOfNothing, NamesTheMissingFile)
{
    std::ostringstream dump;
    EXPECT_FALSE(appendFilePermissions(dump, "/no/such/file", "HEADING\n"));
    appendFileContents(dump, "/no/such/file", "HEADING\n");
    // Both calls write the same text: for a missing file appendFileContents stops after this
    // message and adds no contents section.
    EXPECT_EQ(dump.str(), "HEADING\nNo such file : /no/such/file\n\n"
                          "HEADING\nNo such file : /no/such/file\n\n");
}

// A dumped path that is there but is not a regular file: named with its permissions, never
// read, since reading a device may never end and opening a FIFO may never return.
enum class Dumped { ServerLog, StatusLog };

struct SpecialFileCase
{
    const char *name;
    Dumped dumped;
    // Puts the special file in place under the installation; returns the path dumped.
    std::string (*place)(const SimInstallation &sim);
};

void PrintTo(const SpecialFileCase &specialCase, std::ostream *stream)
{
    *stream << specialCase.name;
}

class SpecialFileDump : public Diagnostics, public ::testing::WithParamInterface<SpecialFileCase>
{
};

TEST_P(SpecialFileDump, IsNamedAsUnreadableAndTheRunGoesOn)
{
    const std::string dumped = GetParam().place(sim);
    ASSERT_FALSE(dumped.empty());
    const std::string path = reportPath();
    const std::string outcome = BrellinTest::runInChildWithin(30, [&path] {
        // Without the mend /dev/zero would fill the disk: keep the report bounded.
        const rlimit limit{64 << 20, 64 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
        const ResultCode result = writeDiagnostics(path);
        return result == ResultOk ? "" : "result " + std::to_string(result);
    });
    EXPECT_EQ(outcome, "");

    const std::string text = readFile(path);
    ASSERT_LT(text.size(), 64u * 1024) << "the special file was copied";
    const std::string location = "Server Log Location : " + dumped + "\n";
    const auto at = text.find(location);
    ASSERT_NE(at, std::string::npos) << text;
    if (GetParam().dumped == Dumped::StatusLog) {
        EXPECT_NE(text.rfind("LmUtil Output", at), std::string::npos) << text;
    }
    const std::vector<std::string> after = lines(text.substr(at + location.size()));
    ASSERT_GE(after.size(), 8u) << text;
    EXPECT_EQ(after[0].rfind("File Permissions Owner : Read[", 0), 0u) << after[0];
    EXPECT_EQ(after[3].rfind("Current user [" + userName() + "] permissions  : Read[", 0), 0u)
        << after[3];
    EXPECT_EQ(after[4], "");
    EXPECT_EQ(after[5], "ERROR : Unable to open " + dumped);
    EXPECT_EQ(after[6], "");
    EXPECT_NE(after[7], "BEGIN FILE CONTENTS ==>");
    EXPECT_EQ(text.substr(text.size() - 70), std::string(69, '=') + "\n") << "no end banner";
}

std::string serverLogVariable(const std::string &value)
{
    setenv("BRELLIN_SERVER_LOG", value.c_str(), 1); // the fixture unsets it at the end
    return value;
}

std::string planted(BrellinTest::SpecialFile kind, const std::string &path)
{
    return BrellinTest::plantSpecialFile(kind, path) ? path : "";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialFileDump,
    ::testing::Values(
        SpecialFileCase{"server_log_is_dev_zero", Dumped::ServerLog,
                        [](const SimInstallation &) { return serverLogVariable("/dev/zero"); }},
        SpecialFileCase{"server_log_is_a_fifo", Dumped::ServerLog,
                        [](const SimInstallation &sim) {
                            return serverLogVariable(
                                planted(BrellinTest::SpecialFile::Fifo, sim.path("/server.fifo")));
                        }},
        SpecialFileCase{"server_log_is_a_folder", Dumped::ServerLog,
                        [](const SimInstallation &) {
                            return planted(BrellinTest::SpecialFile::Folder,
                                           appSupportDir() + "log/brellin.log");
                        }},
        SpecialFileCase{"status_log_is_a_fifo", Dumped::StatusLog,
                        [](const SimInstallation &) {
                            return planted(BrellinTest::SpecialFile::Fifo, statusLogPath());
                        }},
        SpecialFileCase{"status_log_links_to_dev_zero", Dumped::StatusLog,
                        [](const SimInstallation &) {
                            return planted(BrellinTest::SpecialFile::LinkToDevZero,
                                           statusLogPath());
                        }}),
    [](const ::testing::TestParamInfo<SpecialFileCase> &info) { return info.param.name; });

namespace {

// A link in the installation's log folder to a file that only the reporting user may read.
// The report is meant to be sent away, so what it copies must be ours to send.
enum class LinkAt { StatusLog, ServerLog, ServerLogVariable };
enum class LinkKind {
    Symbolic,
    Hard,
    SymbolicToALink, // to another user's symbolic link to the file
};

constexpr uid_t root = 0;
constexpr uid_t nobody = 65534;

struct PlantedLinkCase
{
    const char *name;
    LinkAt at;
    LinkKind kind;
    uid_t owner;
    bool followed;
    uid_t reporter = root;
};

void PrintTo(const PlantedLinkCase &linkCase, std::ostream *stream)
{
    *stream << linkCase.name;
}

class PlantedLinkDump : public Diagnostics, public ::testing::WithParamInterface<PlantedLinkCase>
{
protected:
    std::string linkPath()
    {
        switch (GetParam().at) {
        case LinkAt::StatusLog:
            return statusLogPath();
        case LinkAt::ServerLog:
            return serverLog();
        case LinkAt::ServerLogVariable:
            mkdir(sim.path("/elsewhere").c_str(), 0755);
            setenv("BRELLIN_SERVER_LOG", sim.path("/elsewhere").c_str(), 1);
            return sim.path("/elsewhere/brellin.log");
        }
        return std::string();
    }

    const std::string secret = "root's own words, never to be sent";
};

TEST_P(PlantedLinkDump, IsCopiedOnlyWhenOurs)
{
    const std::string target = sim.path("/secret");
    writeFile(target, secret + "\n", 0600);
    ASSERT_EQ(chown(target.c_str(), GetParam().reporter, GetParam().reporter), 0);
    const std::string path = linkPath();
    std::remove(path.c_str());
    switch (GetParam().kind) {
    case LinkKind::Hard:
        ASSERT_EQ(link(target.c_str(), path.c_str()), 0);
        break;
    case LinkKind::Symbolic:
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        break;
    case LinkKind::SymbolicToALink:
        ASSERT_EQ(symlink(target.c_str(), sim.path("/relay").c_str()), 0);
        ASSERT_EQ(lchown(sim.path("/relay").c_str(), nobody, nobody), 0);
        ASSERT_EQ(symlink(sim.path("/relay").c_str(), path.c_str()), 0);
        break;
    }
    if (GetParam().kind != LinkKind::Hard) {
        ASSERT_EQ(lchown(path.c_str(), GetParam().owner, GetParam().owner), 0);
    }

    // As in a diagnostics run: the status log first, then the report.
    const ResultCode status = writeServerStatusLog();
    EXPECT_EQ(status, GetParam().at == LinkAt::StatusLog ? ResultServerCommandFailed : ResultOk);
    const std::string text = GetParam().reporter == root ? report() : reportAsNobody();
    EXPECT_EQ(readFile(target), secret + "\n") << "the link's target was written";
    EXPECT_EQ(BrellinTest::fileMode(target), 0600);

    const std::string location = "Server Log Location : " + path + "\n";
    const auto at = text.find(location);
    ASSERT_NE(at, std::string::npos) << text;
    const std::vector<std::string> after = lines(text.substr(at + location.size()));
    ASSERT_GE(after.size(), 7u) << text;
    if (GetParam().followed) {
        EXPECT_EQ(after[5], "BEGIN FILE CONTENTS ==>");
        EXPECT_EQ(after[6], "==> " + secret);
    } else {
        EXPECT_EQ(after[5], "ERROR : Unable to open " + path);
        EXPECT_FALSE(contains(text, secret)) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLinkDump,
    ::testing::Values(
        PlantedLinkCase{"status_log_link_of_another_user", LinkAt::StatusLog, LinkKind::Symbolic,
                        nobody, false},
        PlantedLinkCase{"status_log_link_of_root", LinkAt::StatusLog, LinkKind::Symbolic, root,
                        false},
        PlantedLinkCase{"status_log_hard_link", LinkAt::StatusLog, LinkKind::Hard, root, false},
        PlantedLinkCase{"server_log_link_of_another_user", LinkAt::ServerLog, LinkKind::Symbolic,
                        nobody, false},
        PlantedLinkCase{"server_log_link_of_root", LinkAt::ServerLog, LinkKind::Symbolic, root,
                        true},
        PlantedLinkCase{"server_log_hard_link", LinkAt::ServerLog, LinkKind::Hard, root, false},
        PlantedLinkCase{"server_log_link_of_root_to_another_users_link", LinkAt::ServerLog,
                        LinkKind::SymbolicToALink, root, false},
        PlantedLinkCase{"server_log_link_of_the_reporting_user", LinkAt::ServerLog,
                        LinkKind::Symbolic, nobody, true, nobody},
        PlantedLinkCase{"variable_naming_a_link_of_another_user", LinkAt::ServerLogVariable,
                        LinkKind::Symbolic, nobody, true}),
    [](const ::testing::TestParamInfo<PlantedLinkCase> &info) { return info.param.name; });

} // namespace

namespace {

// Someone who may write the log folder swaps the server log with a link of theirs to a
// file that only root may read, over and over, while root writes reports: a report copies
// the log or refuses it, never the file behind the link.
enum class LogIs { AFile, RootsLink };

struct SwappedLogCase
{
    const char *name;
    LogIs log;
};

void PrintTo(const SwappedLogCase &swappedCase, std::ostream *stream)
{
    *stream << swappedCase.name;
}

class SwappedServerLog : public Diagnostics, public ::testing::WithParamInterface<SwappedLogCase>
{
};

TEST_P(SwappedServerLog, NeverCopiesTheSwappedInLinksTarget)
{
    const std::string secret = "root's own words, never to be sent";
    writeFile(sim.path("/secret"), secret + "\n", 0600);
    const std::string folder = appSupportDir() + "log";
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const std::string lure = folder + "/lure";
    ASSERT_EQ(symlink(sim.path("/secret").c_str(), lure.c_str()), 0);
    ASSERT_EQ(lchown(lure.c_str(), nobody, nobody), 0);
    const std::string logLine = "the server's own log line";
    if (GetParam().log == LogIs::RootsLink) {
        writeFile(sim.path("/elsewhere.log"), logLine + "\n", 0644);
        ASSERT_EQ(std::remove(serverLog().c_str()), 0);
        ASSERT_EQ(symlink(sim.path("/elsewhere.log").c_str(), serverLog().c_str()), 0);
    } else {
        writeFile(serverLog(), logLine + "\n", 0644);
    }
    // Reports refuse at once without rights: more of them in the time.
    BrellinTest::ScriptedAgent agent(BrellinTest::ScriptedAgent::Deny);

    const std::string log = serverLog();
    // Bursts of swaps, each leaving the log in its place for a rest: a link that is being
    // swapped about is refused, so only a rest lets a report copy it.
    const BrellinTest::RivalAsNobody swapper(120, [&log, &lure] {
        for (int swap = 0; swap < 200; ++swap)
            renameat2(AT_FDCWD, log.c_str(), AT_FDCWD, lure.c_str(), RENAME_EXCHANGE);
        usleep(1000);
    });
    const int reports = 300;
    const std::string path = reportPath();
    const std::string outcome = BrellinTest::runInChildWithin(120, [&] {
        int leaked = 0;
        int copied = 0;
        int refused = 0;
        for (int made = 0; made < reports; ++made) {
            if (writeDiagnostics(path) != ResultOk)
                return std::string("a report failed");
            const std::string text = readFile(path);
            leaked += contains(text, secret);
            copied += contains(text, "\n==> " + logLine + "\n");
            refused += contains(text, "\nERROR : Unable to open " + log + "\n");
        }
        return std::to_string(leaked) + " " + std::to_string(copied) + " " +
               std::to_string(refused);
    });
    int leaked = -1;
    int copied = -1;
    int refused = -1;
    ASSERT_EQ(std::sscanf(outcome.c_str(), "%d %d %d", &leaked, &copied, &refused), 3) << outcome;
    SCOPED_TRACE("of " + std::to_string(reports) + " reports, " + std::to_string(leaked) +
                 " held the file, " + std::to_string(copied) + " copied the log, " +
                 std::to_string(refused) + " refused it");
    EXPECT_EQ(leaked, 0);
    EXPECT_GT(copied, 0);
    EXPECT_GT(refused, 0) << "the swapper never got its link in";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwappedServerLog,
    ::testing::Values(SwappedLogCase{"server_log_is_a_file", LogIs::AFile},
                      SwappedLogCase{"server_log_is_roots_link", LogIs::RootsLink}),
    [](const ::testing::TestParamInfo<SwappedLogCase> &info) { return info.param.name; });

} // namespace
