/*
 * Checks questions about real files, such as existence, kind and access, and the call that sets a
 * file's mode to 0666. Access depends on the user asking, so two tests run a function as an
 * unprivileged user and bring back a number: 0 for success, another for the step that failed. The
 * files live in a temporary folder made by the test that needs them.
 */
#include "Core/File/filetests.h"

#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Brellin::File;
using BrellinTest::TempDir;

TEST(FileTests, EmptyPathNamesNothing)
{
    EXPECT_FALSE(fileExists(""));
    EXPECT_FALSE(isDirectory(""));
    EXPECT_FALSE(canRead(""));
    EXPECT_FALSE(canWrite(""));
    EXPECT_FALSE(canReadWrite(""));
    EXPECT_FALSE(makeReadWritable(""));
}

TEST(FileTests, FilesDirectoriesAndLinks)
{
    TempDir dir;
    BrellinTest::writeFile(dir.file("file"), "x");
    mkdir(dir.file("sub").c_str(), 0755);
    // Links are followed, so a link to a folder is a directory and one to a missing target does
    // not exist.
    ASSERT_EQ(symlink(dir.file("sub").c_str(), dir.file("linkToDir").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("missing").c_str(), dir.file("dangling").c_str()), 0);

    EXPECT_TRUE(fileExists(dir.file("file")));
    EXPECT_FALSE(isDirectory(dir.file("file")));
    EXPECT_TRUE(isDirectory(dir.file("sub")));
    EXPECT_TRUE(fileExists(dir.file("linkToDir")));
    EXPECT_TRUE(isDirectory(dir.file("linkToDir")));
    EXPECT_FALSE(fileExists(dir.file("dangling")));
    EXPECT_FALSE(isDirectory(dir.file("dangling")));
    EXPECT_FALSE(makeReadWritable(dir.file("missing")));
}

// Root passes every access check, so these run as an unprivileged user.
TEST(FileTests, ReadOnlyFileMadeReadWritable)
{
    TempDir dir;
    // The unprivileged user has to create the file here itself, since changing a file's mode takes
    // ownership.
    chmod(dir.path().c_str(), 0777);
    const std::string file = dir.file("readonly");
    const int code = BrellinTest::runAsNobody([&] {
        BrellinTest::writeFile(file, "x", 0400);
        if (!canRead(file) || canWrite(file) || canReadWrite(file))
            return 1;
        if (!makeReadWritable(file) || BrellinTest::fileMode(file) != 0666)
            return 2;
        return canRead(file) && canWrite(file) && canReadWrite(file) ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
}

TEST(FileTests, OtherUsersFileAndUnsearchableDirectory)
{
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    BrellinTest::writeFile(dir.file("rootsFile"), "x", 0644);
    mkdir(dir.file("closed").c_str(), 0700);
    BrellinTest::writeFile(dir.file("closed/inside"), "x", 0644);

    const std::string rootsFile = dir.file("rootsFile");
    const std::string inside = dir.file("closed/inside");
    const int code = BrellinTest::runAsNobody([&] {
        if (makeReadWritable(rootsFile))
            return 1;
        // Mode 0700 on the folder denies other users the search right, so a file that is there
        // looks absent to them; the last check still finds it.
        return fileExists(inside) ? 2 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(BrellinTest::fileMode(rootsFile), 0644);
    EXPECT_TRUE(fileExists(inside));
}

TEST(FileTests, MakeReadWritableClearsExecuteAndSpecialBits)
{
    TempDir dir;
    // 04755 carries the set-user-ID and execute bits; the mode is replaced by 0666, not merely
    // widened by the missing write bits.
    BrellinTest::writeFile(dir.file("tool"), "x", 04755);
    EXPECT_TRUE(makeReadWritable(dir.file("tool")));
    EXPECT_EQ(BrellinTest::fileMode(dir.file("tool")), 0666);
}
