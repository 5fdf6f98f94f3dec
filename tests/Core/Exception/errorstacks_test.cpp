#include "Core/Exception/errorstacks.h"

#include "Core/Base/settings.h"
#include "Core/Exception/exceptions.h"
#include "Core/File/dirrestorer.h"
#include "tests/Core/Exception/errorstate.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Brellin::Errors;
using namespace Brellin::Exceptions;
using BrellinTest::ScopedEnv;
using BrellinTest::TempDir;

namespace {

// The exception is a local that dies on return, yet tests read the stored first exception
// afterwards. Recording must therefore keep its own copy and not this pointer.
void record(int key, int raisedAt, int recordedAt, const char *recordedIn = "Core/Exception/x")
{
    File::FileRead raised("unknown()", "Core/File/src/brFileTools", raisedAt);
    recordException(&raised, key, "handler()", recordedIn, recordedAt);
}

std::string printed(const ErrorString &entry)
{
    std::ostringstream out;
    out << entry;
    return out.str();
}

// The report with its date line (asctime's "Www Mmm dd hh:mm:ss yyyy") checked and taken out.
std::string reportWithoutDate(bool markup, const std::string &title)
{
    std::ostringstream out;
    printErrorReport(out, markup, title);
    const std::string report = out.str();
    const std::string heading = "BRELLIN INTERNAL ERROR REPORT \n";
    // The date begins after the heading and, when there is a title, after the title and its line
    // feed: "Title" adds 6 characters.
    const auto start =
        report.find(heading) + heading.size() + (title.empty() ? 0 : title.size() + 1);
    const auto end = report.find('\n', start);
    // Each array holds a three-letter name and its terminating zero, matching the %3s limits in
    // the format.
    char day[4], month[4];
    int date, hour, minute, second, year;
    const char *format = "%3s %3s %d %d:%d:%d %d";
    const std::string line = report.substr(start, end - start);
    EXPECT_EQ(line.size(), 24u) << report;
    const int fields =
        std::sscanf(line.c_str(), format, day, month, &date, &hour, &minute, &second, &year);
    EXPECT_EQ(fields, 7) << report;
    // The date's line feed and the blank line after it are both cut, and the placeholder puts one
    // line feed back. Expected texts therefore have no blank line there.
    EXPECT_EQ(report.substr(end, 2), "\n\n") << report;
    return report.substr(0, start) + "<date>\n" + report.substr(end + 2);
}

const std::string hyphens28(28, '-');
const std::string hyphens40(40, '-');
const std::string contact = std::string("\nEmail to ") + Brellin::Settings::supportAddress + "\n";

using ErrorStacks = CleanErrorState;

TEST_F(ErrorStacks, FirstRecordingStacksBothSitesALaterOneOnlyItsOwn)
{
    // The backslash path is stored from its last backslash on, while the raising path with forward
    // slashes stays whole.
    record(0, 162, 66, "C:\\src\\brException");
    ASSERT_EQ(errorStacks.size(), 1u);
    const ErrorStack &stack = errorStacks.at(0);
    // A stack's first recording adds two entries: where the exception was raised, then where it
    // was handled.
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_STREQ(stack.at(0).function, "unknown()");
    EXPECT_STREQ(stack.at(0).file, "Core/File/src/brFileTools");
    EXPECT_EQ(stack.at(0).line, 162);
    EXPECT_STREQ(stack.at(1).function, "handler()");
    EXPECT_STREQ(stack.at(1).file, "\\brException");
    EXPECT_EQ(stack.at(1).line, 66);
    for (const auto &[index, entry] : stack) {
        EXPECT_STREQ(entry.className, "FileRead") << index;
        EXPECT_STREQ(entry.familyName, "FileException") << index;
    }
    ASSERT_EQ(firstExceptions.count(0), 1u);
    // The address is kept to show below that a later exception under the same key does not replace
    // the first one.
    const ExceptionI *first = firstExceptions.at(0).get();
    EXPECT_STREQ(first->name(), "FileRead");
    EXPECT_EQ(first->errorString.line, 162);

    File::FileOpen later("unknown()", "Core/File/src/brFileTools", 455);
    recordException(&later, 0, "handler()", "Core/Exception/x", 70);
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_STREQ(stack.at(2).className, "FileOpen");
    EXPECT_EQ(stack.at(2).line, 70);
    EXPECT_EQ(firstExceptions.at(0).get(), first);
    EXPECT_EQ(lastError().line, 70);
}

TEST_F(ErrorStacks, LastErrorIsTheLatestOfTheLowestKeyAndClearEmptiesAll)
{
    EXPECT_EQ(lastError().line, 0); // nothing recorded: a default record
    // Key 2 is lower than key 5 and wins although it was recorded later. Within key 2 the answer
    // is the latest handler line, 21, and not 20.
    record(5, 1, 50);
    record(2, 1, 20);
    record(2, 1, 21);
    EXPECT_EQ(lastError().line, 21);
    clearErrors();
    EXPECT_TRUE(errorStacks.empty());
    EXPECT_TRUE(firstExceptions.empty());
}

TEST_F(ErrorStacks, ReportWithOneStackPrintsTheLatestFirstWithoutAThreadHeading)
{
    record(0, 162, 66);
    File::FileOpen later("unknown()", "Core/File/src/brFileTools", 455);
    recordException(&later, 0, "handler()", "Core/Exception/x", 70);
    const ErrorStack &stack = errorStacks.at(0);
    // Numbers count down from the stack's size, so the entry at index 2 prints first as "3.". One
    // line feed closes the stack, and the contact text opens with another.
    const std::string expected = hyphens28 + "\nBRELLIN INTERNAL ERROR REPORT \nTitle\n<date>\n" +
                                 "3. " + printed(stack.at(2)) + "2. " + printed(stack.at(1)) +
                                 "1. " + printed(stack.at(0)) + "\n" + contact;
    EXPECT_EQ(reportWithoutDate(false, "Title"), expected);
    EXPECT_EQ(expected.find("#FC"), std::string::npos);
}

TEST_F(ErrorStacks, ReportWithTwoStacksHeadsEachWithItsKey)
{
    // Key 3 is recorded first but printed second, since stacks appear in key order. With two
    // stacks each gets a heading and a rule of 40 hyphens.
    record(3, 1, 30);
    record(0, 1, 10);
    const std::string expected =
        hyphens28 + "\nBRELLIN INTERNAL ERROR REPORT \n<date>\n" + "Thread 0\n" + hyphens40 +
        "\n2. " + printed(errorStacks.at(0).at(1)) + "1. " + printed(errorStacks.at(0).at(0)) +
        "\nThread 3\n" + hyphens40 + "\n2. " + printed(errorStacks.at(3).at(1)) + "1. " +
        printed(errorStacks.at(3).at(0)) + "\n" + contact;
    EXPECT_EQ(reportWithoutDate(false, ""), expected);
}

TEST_F(ErrorStacks, EmptyReportAndMarkup)
{
    // With nothing recorded, the report still has its heading, date and contact line.
    EXPECT_EQ(reportWithoutDate(false, ""),
              hyphens28 + "\nBRELLIN INTERNAL ERROR REPORT \n<date>\n" + contact);
    record(0, 1, 10);
    const std::string marked = reportWithoutDate(true, "");
    // A reverse search limited to position 0 tests that the report starts with this text.
    EXPECT_EQ(marked.rfind("#FC(R)" + hyphens28, 0), 0u) << marked;
    // The mark appears twice, once before the entry's number and once from the entry itself. The
    // error code 4 is padded to four digits.
    EXPECT_NE(marked.find("<date>\n#FC(4)2. #FC(4) [ Err 0004]"), std::string::npos) << marked;
    // The global flag is still set after the report returns.
    EXPECT_TRUE(errorMarkup);
}

TEST_F(ErrorStacks, RecordingsAndReportsFromManyThreadsKeepEveryEntry)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i)
                record(0, 1, 2);
        });
    // Reports read the same stack while the other threads extend it, so recording and printing
    // must be synchronised with each other.
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 10; ++i) {
                std::ostringstream out;
                printErrorReport(out, false, "");
            }
        });
    for (auto &thread : threads)
        thread.join();
    // Four threads record 50 times each, giving 200 entries, and the very first recording adds one
    // more for the raising site. The stack is read here without a lock, which is sound because the
    // threads have been joined.
    EXPECT_EQ(errorStacks.at(0).size(), 201u);
}

struct DirCase
{
    const char *name;
    const char *setting; // null: unset
    std::string expected;
};

// gtest shows the row by its name, not by its bytes.
void PrintTo(const DirCase &row, std::ostream *out)
{
    *out << row.name;
}

class ErrorFolder : public CleanErrorState, public testing::WithParamInterface<DirCase>
{
};

TEST_P(ErrorFolder, ComesFromTheFirstWordOfTheVariable)
{
    ScopedEnv root("BRELLIN_SYSTEM_ROOT", "/root-of-test");
    // The pointer lets either form of the setting be chosen at run time and keeps it in force
    // until the path has been checked.
    std::unique_ptr<ScopedEnv> folder =
        GetParam().setting ? std::make_unique<ScopedEnv>("BRELLIN_ERROR_DIR", GetParam().setting)
                           : std::make_unique<ScopedEnv>("BRELLIN_ERROR_DIR");
    EXPECT_EQ(errorLogPath("sub", "name"), GetParam().expected);
}

// The value is cut at its first blank, so "/var/errors /other" uses the first folder. An empty or
// blank value gives an empty folder, and the path then starts at the file system root. The default
// already ends in a slash, hence the double one.
INSTANTIATE_TEST_SUITE_P(
    Settings, ErrorFolder,
    testing::Values(
        DirCase{"unset", nullptr,
                "/root-of-test/Library/Application Support/TheBrellin/log//sub/name.log"},
        DirCase{"two_words", "/var/errors /other", "/var/errors/sub/name.log"},
        DirCase{"blanks_only", "   ", "/sub/name.log"}, DirCase{"empty", "", "/sub/name.log"}),
    [](const testing::TestParamInfo<DirCase> &info) { return std::string(info.param.name); });

class ErrorLog : public CleanErrorState
{
protected:
    std::string currentDirectory() const
    {
        char here[4096];
        return getcwd(here, sizeof here) ? here : "";
    }

    // gtest builds a new fixture for each test, so log files from one test cannot show up in
    // another.
    TempDir temp;
};

TEST_F(ErrorLog, TwoReportsAreAppendedToOneFile)
{
    ScopedEnv folder("BRELLIN_ERROR_DIR", temp.file("errors"));
    record(0, 1, 10);
    ASSERT_EQ(writeErrorLog("server", "report", "First"), NoError);
    ASSERT_EQ(writeErrorLog("server", "report", "Second"), NoError);
    const std::string path = temp.file("errors/server/report.log");
    const std::string text = BrellinTest::readFile(path);
    // Both searches find the word after the hyphens. The second position thus lies 30 characters
    // past the first contact text: one line feed, 28 hyphens and one more line feed.
    const auto first = text.find("BRELLIN INTERNAL ERROR REPORT \nFirst\n");
    const auto second = text.find("BRELLIN INTERNAL ERROR REPORT \nSecond\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    // Each report ends with its contact line and one more line feed.
    EXPECT_EQ(text.find(contact + "\n" + hyphens28 + "\nBRELLIN"), second - contact.size() - 30);
    EXPECT_EQ(text.substr(text.size() - contact.size() - 1), contact + "\n");
    // The mask leaves out the group bits: the owner must have full access and others none, while
    // group access is not checked.
    EXPECT_EQ(BrellinTest::fileMode(temp.file("errors/server")) & 0707, 0700);
}

TEST_F(ErrorLog, DefaultFolderLiesUnderTheSystemRoot)
{
    ScopedEnv root("BRELLIN_SYSTEM_ROOT", temp.path());
    ScopedEnv folder("BRELLIN_ERROR_DIR");
    ASSERT_EQ(writeErrorLog("server", "report", ""), NoError);
    const std::string log = "Library/Application Support/TheBrellin/log/server/report.log";
    EXPECT_GT(BrellinTest::fileMode(temp.file(log)), 0);
}

TEST_F(ErrorLog, RelativeFolderCountsFromTheWorkingDirectory)
{
    // The working directory belongs to the whole process, so the restorer is created before the
    // change. It is destroyed with the test body, before the fixture's temporary folder.
    DirRestorer restorer;
    ASSERT_EQ(chdir(temp.path().c_str()), 0);
    ScopedEnv folder("BRELLIN_ERROR_DIR", "logs");
    ASSERT_EQ(writeErrorLog("server", "report", ""), NoError);
    EXPECT_GT(BrellinTest::fileMode(temp.file("logs/server/report.log")), 0);
    // getcwd reports a path with symbolic links resolved, so this equality needs a temporary path
    // that has none.
    EXPECT_EQ(currentDirectory(), temp.path());
}

TEST_F(ErrorLog, FolderThatCannotBeMadeIsRecordedAndTheDirectoryRestored)
{
    // A regular file takes the place of the parent folder, so creating the folder below it must
    // fail.
    BrellinTest::writeFile(temp.file("plain"), "a file where a folder should be");
    const std::string path = temp.file("plain/server/report.log");
    ScopedEnv folder("BRELLIN_ERROR_DIR", temp.file("plain"));
    const std::string before = currentDirectory();

    EXPECT_EQ(writeErrorLog("server", "report", ""), OperationFailed);
    EXPECT_EQ(currentDirectory(), before);
    // The log writer records its own failure under key 0, where it would also appear in a later
    // report.
    ASSERT_EQ(errorStacks.count(0), 1u);
    const ErrorStack &stack = errorStacks.at(0);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_STREQ(stack.at(0).className, "DirectoryMake");
    EXPECT_STREQ(stack.at(0).file, "Core/Exception/src/brExceptionStack");
    // The line numbers are fixed values carried by the records for the raising and handling sites,
    // so changing them in the writer fails this test.
    EXPECT_EQ(stack.at(0).line, 224);
    EXPECT_EQ(stack.at(1).line, 225);
    ASSERT_EQ(stack.at(0).variables.size(), 3u);
    // The variables are the action, the path and the system's error text. Literal or C text is
    // read from the pointer member, and the path from the owned string.
    EXPECT_STREQ(stack.at(0).variables.at(0).textValue, "open");
    EXPECT_EQ(stack.at(0).variables.at(1).stringValue, path);
    EXPECT_STREQ(stack.at(0).variables.at(2).textValue, std::strerror(EEXIST));
}

TEST_F(ErrorLog, FileThatCannotBeOpenedIsRecorded)
{
    // The server folder exists, so that step succeeds and the failure comes from opening the file.
    // A directory under the log's own name cannot be opened for writing, which gives EISDIR.
    ASSERT_EQ(mkdir(temp.file("server").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(temp.file("server/report.log").c_str(), 0700), 0);
    ScopedEnv folder("BRELLIN_ERROR_DIR", temp.path());

    EXPECT_EQ(writeErrorLog("server", "report", ""), OperationFailed);
    const ErrorStack &stack = errorStacks.at(0);
    EXPECT_STREQ(stack.at(0).className, "FileOpen");
    // The differing class and line numbers tell this failure apart from the folder failure,
    // although both return the same code.
    EXPECT_EQ(stack.at(0).line, 238);
    EXPECT_EQ(stack.at(1).line, 239);
    EXPECT_STREQ(stack.at(0).variables.at(2).textValue, std::strerror(EISDIR));
}

struct UnwrittenCase
{
    const char *name;
    size_t titleSize; // a long title makes the write itself short, a short one the close fail
};

void PrintTo(const UnwrittenCase &row, std::ostream *out)
{
    *out << row.name;
}

class UnwrittenErrorLog : public ErrorLog, public testing::WithParamInterface<UnwrittenCase>
{
};

TEST_P(UnwrittenErrorLog, IsAFailureWithNothingRecorded)
{
    ASSERT_EQ(mkdir(temp.file("server").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/dev/full", temp.file("server/report.log").c_str()), 0);
    ScopedEnv folder("BRELLIN_ERROR_DIR", temp.path());
    record(0, 1, 10);
    const std::string before = currentDirectory();

    EXPECT_EQ(writeErrorLog("server", "report", std::string(GetParam().titleSize, 't')),
              OperationFailed);
    EXPECT_EQ(currentDirectory(), before);
    EXPECT_EQ(errorStacks.size(), 1u);
    EXPECT_EQ(errorStacks.at(0).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(FullDisk, UnwrittenErrorLog,
                         testing::Values(UnwrittenCase{"failing_close", 5},
                                         UnwrittenCase{"short_write", 1 << 20}),
                         [](const testing::TestParamInfo<UnwrittenCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
