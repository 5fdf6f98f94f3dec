#include "Core/File/filetools.h"

#include "Core/Exception/fileexception.h"
#include "Core/File/dirrestorer.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace Brellin::File;
using BrellinTest::fileMode;
using BrellinTest::TempDir;

namespace {

class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : previous(umask(mask)) {}
    ~ScopedUmask() { umask(previous); }

private:
    mode_t previous;
};

std::string currentDirectory()
{
    char here[4096];
    return getcwd(here, sizeof here) ? here : "";
}

struct CloseFile
{
    // unique_ptr calls this only for a non-null pointer, so a failed fopen closes nothing.
    void operator()(FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, CloseFile>;

// With umask 022 plain creation gives 0777 & ~022 = 0755, as on the two upper levels; the last
// level gets 0777 whatever the mask.
TEST(MakeDirs, MakesEveryMissingLevelAndTheLastOneOpenToAll)
{
    TempDir temp;
    ScopedUmask mask(022);
    EXPECT_TRUE(makeDirs(temp.file("one/two/three")));
    EXPECT_EQ(fileMode(temp.file("one")), 0755);
    EXPECT_EQ(fileMode(temp.file("one/two")), 0755);
    EXPECT_EQ(fileMode(temp.file("one/two/three")), 0777);
}

TEST(MakeDirs, KeepsOwnerWriteAndSearchOnTheUpperLevels)
{
    TempDir temp;
    // This mask removes all permission bits, 0777 & ~0777 = 0. The upper level still ends with
    // 0300, since without write and search permission an ordinary owner could not create the next
    // level in it. The trailing slash adds no further level.
    ScopedUmask mask(0777);
    EXPECT_TRUE(makeDirs(temp.file("upper/last/")));
    EXPECT_EQ(fileMode(temp.file("upper")), 0300);
    EXPECT_EQ(fileMode(temp.file("upper/last")), 0777);
}

TEST(MakeDirs, LeavesExistingDirectoriesAsTheyAre)
{
    TempDir temp;
    ASSERT_EQ(mkdir(temp.file("kept").c_str(), 0700), 0);
    EXPECT_TRUE(makeDirs(temp.file("kept")));
    EXPECT_EQ(fileMode(temp.file("kept")), 0700);

    ASSERT_EQ(mkdir(temp.file("readonly").c_str(), 0555), 0);
    // Search permission on the temporary folder lets the other user reach readonly, so the refusal
    // comes from readonly's own 0555 mode.
    ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
    const std::string readOnly = temp.file("readonly");
    // The expected 0 means makeDirs returned false: an existing directory that the caller cannot
    // write to does not count as success.
    EXPECT_EQ(BrellinTest::runAsNobody([&] { return makeDirs(readOnly) ? 1 : 0; }), 0);
    EXPECT_EQ(fileMode(readOnly), 0555);
}

TEST(MakeDirs, StopsAtAFileInTheWay)
{
    TempDir temp;
    BrellinTest::writeFile(temp.file("plain"), "");
    EXPECT_FALSE(makeDirs(temp.file("plain/sub")));
    EXPECT_FALSE(makeDirs(""));
}

TEST(MakeDirs, MakesExactlyAPathFullOfShellCharacters)
{
    TempDir temp;
    // Declared after temp and so destroyed before it: the process leaves the temporary folder
    // before temp ends.
    DirRestorer restorer;
    ASSERT_EQ(chdir(temp.path().c_str()), 0);
    const std::string odd = "it's a \"dir\"; touch pwned $(touch pwned) `touch pwned` & *";
    EXPECT_TRUE(makeDirs(temp.file(odd + "/and more")));
    EXPECT_EQ(fileMode(temp.file(odd + "/and more")), 0777);
    std::vector<std::string> names;
    ASSERT_TRUE(listDirectory(temp.path(), names, ""));
    // listDirectory leaves out directories, so the made one does not show. front() is evaluated
    // only when the check fails, and names then has an element.
    EXPECT_TRUE(names.empty()) << names.front(); // only the new directory, no "pwned"
}

// Whoever may write the folder swaps the new directory with a link of theirs to one of
// root's: the mode meant for the new directory never reaches the other.
TEST(MakeDirs, NeverSetsTheModeThroughASwappedInLink)
{
    TempDir temp;
    ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
    const std::string shared = temp.file("shared");
    const std::string guarded = temp.file("guarded");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(guarded.c_str(), 0700), 0);
    const std::string made = shared + "/made";
    const std::string lure = shared + "/lure";
    // Swaps a new directory as soon as it shows, then rests for a few of them.
    const BrellinTest::RivalAsNobody swapper(120, [&made, &lure] {
        if (renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, lure.c_str(), RENAME_EXCHANGE) == 0)
            usleep(30000);
    });
    // The long way to the same folder widens the gap between making the directory and
    // setting its mode, as a slow disk or a busy machine would.
    std::string longWay = shared;
    for (int step = 0; step < 1000; ++step)
        longWay += "/.";

    const int calls = 60;
    const std::string outcome = BrellinTest::runInChildWithin(120, [&] {
        ScopedUmask mask(022);
        int reached = 0;
        int madeOpen = 0;
        int swapped = 0;
        for (int call = 0; call < calls; ++call) {
            // Once one name is gone the swapper has nothing to swap.
            for (const std::string &name : {made, lure}) {
                for (int tries = 0; tries < 1000 && rmdir(name.c_str()) != 0 &&
                                    unlink(name.c_str()) != 0 && errno != ENOENT;
                     ++tries) {
                }
            }
            if (symlink(guarded.c_str(), lure.c_str()) != 0)
                return std::string("no lure");
            makeDirs(longWay + "/made");
            if (fileMode(guarded) != 0700) {
                ++reached;
                chmod(guarded.c_str(), 0700);
            }
            struct stat info = {};
            swapped += lstat(made.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
            madeOpen += fileMode(made) == 0777 || fileMode(lure) == 0777;
        }
        return std::to_string(reached) + " " + std::to_string(madeOpen) + " " +
               std::to_string(swapped);
    });
    int reached = -1;
    int madeOpen = -1;
    int swapped = -1;
    ASSERT_EQ(std::sscanf(outcome.c_str(), "%d %d %d", &reached, &madeOpen, &swapped), 3)
        << outcome;
    SCOPED_TRACE("of " + std::to_string(calls) + " calls, " + std::to_string(reached) +
                 " changed the other directory, " + std::to_string(madeOpen) +
                 " opened the new one to all, " + std::to_string(swapped) + " were swapped");
    EXPECT_EQ(reached, 0);
    EXPECT_GT(madeOpen, 0);
    EXPECT_GT(swapped, 0) << "the swapper never got its link in";
}

class ListDirectory : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *name : {"a.log", "b.LOG", "c.log.1", ".log", "e.txt"})
            BrellinTest::writeFile(temp.file(name), "");
        ASSERT_EQ(mkdir(temp.file("d.log").c_str(), 0700), 0);
        ASSERT_EQ(symlink("missing-target", temp.file("f.log").c_str()), 0);
    }

    std::vector<std::string> listed(const std::string &extension)
    {
        std::vector<std::string> names;
        EXPECT_TRUE(listDirectory(temp.path(), names, extension));
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir temp;
};

TEST_F(ListDirectory, FiltersByExactExtensionAndSkipsDirectories)
{
    using Names = std::vector<std::string>;
    // The file .log is not matched, as its only dot starts the name; d.log is a directory, while
    // f.log counts although its target does not exist.
    EXPECT_EQ(listed(".log"), (Names{"a.log", "f.log"}));
    EXPECT_EQ(listed(".LOG"), (Names{"b.LOG"}));
    EXPECT_EQ(listed(".1"), (Names{"c.log.1"}));
    EXPECT_EQ(listed(""), (Names{".log", "a.log", "b.LOG", "c.log.1", "e.txt", "f.log"}));
}

TEST_F(ListDirectory, AppendsAndLeavesTheNamesAloneWhenItCannotOpen)
{
    std::vector<std::string> names{"kept"};
    EXPECT_FALSE(listDirectory(temp.file("missing"), names, ""));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_TRUE(listDirectory(temp.file("d.log"), names, ""));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_TRUE(listDirectory(temp.path(), names, ".txt"));
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "e.txt"}));
}

TEST(BlockIO, ReadsWholeBlocksAndReportsAShortOneAsZero)
{
    TempDir temp;
    BrellinTest::writeFile(temp.file("data"), "abcdef");
    File in(std::fopen(temp.file("data").c_str(), "r"));
    char buffer[8] = {};
    // The result counts blocks, not bytes: of six bytes the first four make one block, and the
    // remaining two cannot fill another.
    EXPECT_EQ(readBlock(buffer, 4, in.get()), 1u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(readBlock(buffer, 4, in.get()), 0u); // only two bytes left
    EXPECT_EQ(readBlock(buffer, 4, in.get()), 0u); // at the end
}

TEST(BlockIO, StreamInErrorThrowsEveryTimeButACountOfZeroReturnsAtOnce)
{
    TempDir temp;
    File out(std::fopen(temp.file("data").c_str(), "w"));
    char buffer[4] = {};
    try {
        readBlock(buffer, sizeof buffer, out.get());
        FAIL() << "no exception";
    } catch (const Brellin::Exceptions::File::FileRead &failure) {
        EXPECT_STREQ(failure.errorString.file, "Core/File/src/brFileTools");
        EXPECT_EQ(failure.errorString.line, 162);
        EXPECT_EQ(failure.code(), Brellin::Errors::OperationFailed);
    }
    EXPECT_TRUE(std::ferror(out.get()));
    EXPECT_THROW(readBlock(buffer, 1, out.get()), Brellin::Exceptions::File::FileRead);
    // The stream's error flag is still set, yet a size of 0 returns 0 without an exception.
    EXPECT_EQ(readBlock(buffer, 0, out.get()), 0u);
}

TEST(BlockIO, WritesWholeBlocksAndThrowsFileWriteOnAReadOnlyStream)
{
    TempDir temp;
    {
        // The inner scope closes the stream, which flushes the buffered bytes before the file is
        // read back.
        File out(std::fopen(temp.file("data").c_str(), "w"));
        EXPECT_EQ(writeBlock("abc", 3, out.get()), 1u);
    }
    EXPECT_EQ(BrellinTest::readFile(temp.file("data")), "abc");
    File in(std::fopen(temp.file("data").c_str(), "r"));
    try {
        writeBlock("x", 1, in.get());
        FAIL() << "no exception";
    } catch (const Brellin::Exceptions::File::FileWrite &failure) {
        EXPECT_EQ(failure.errorString.line, 174);
    }
    EXPECT_EQ(writeBlock("x", 0, in.get()), 0u);
}

TEST(DirRestorerTest, NestedGuardsRestoreInReverseOrder)
{
    TempDir temp;
    const std::string start = currentDirectory();
    ASSERT_EQ(mkdir(temp.file("b").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(temp.file("c").c_str(), 0700), 0);
    {
        DirRestorer outer;
        ASSERT_EQ(chdir(temp.file("b").c_str()), 0);
        {
            DirRestorer inner;
            ASSERT_EQ(chdir(temp.file("c").c_str()), 0);
        }
        EXPECT_EQ(currentDirectory(), temp.file("b"));
    }
    EXPECT_EQ(currentDirectory(), start);
}

TEST(DirRestorerTest, StaysPutWhenItsDirectoryHasGone)
{
    TempDir temp;
    DirRestorer outer;
    ASSERT_EQ(mkdir(temp.file("gone").c_str(), 0700), 0);
    ASSERT_EQ(chdir(temp.file("gone").c_str()), 0);
    {
        DirRestorer inner;
        // Leaves the folder before it is removed, so inner has a valid place to stay in when its
        // return fails; outer then goes back to the start.
        ASSERT_EQ(chdir(temp.path().c_str()), 0);
        ASSERT_EQ(rmdir(temp.file("gone").c_str()), 0);
    }
    EXPECT_EQ(currentDirectory(), temp.path());
}

} // namespace
