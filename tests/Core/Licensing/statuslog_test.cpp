/*
 * Checks writeServerStatusLog(), which finds the server folder through the property list, opens
 * the status log, and runs lmutil with its output going there. Each test prepares the simulated
 * installation, makes the call and then looks at the result code, the log's contents and mode, and
 * the recorded lmutil calls. The order of the steps matters: a failure before the start must leave
 * no recorded call, while a failure afterwards keeps what was printed. The parameterised part puts
 * something other than an ordinary log at the path and expects it to be refused unchanged.
 */
#include "Core/Licensing/statuslog.h"

#include "Core/Licensing/serverpaths.h"
#include "tests/support/siminstallation.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

using namespace Brellin::Licensing;
using BrellinTest::fileMode;
using BrellinTest::readFile;
using BrellinTest::SimInstallation;
using BrellinTest::writeFile;
using Arguments = std::vector<std::string>;

namespace {

// Fixes the umask at 022, because the modes expected below depend on it: a file created with 0666
// gets 0644. The mask belongs to the whole process, so the destructor puts the old one back for
// other tests.
class StatusLog : public ::testing::Test
{
protected:
    StatusLog() { previousMask = umask(022); }
    ~StatusLog() override { umask(previousMask); }

    std::string lmutil() const { return sim.serverDir() + "/lmutil"; }
    // The full expected command line, with the program's path as its first element, as sim.calls()
    // reports it.
    Arguments listing() const { return {lmutil(), "lmstat", "-S", "brellin"}; }
    std::string log() const { return statusLogPath(); }

    // The blank in the folder shows that the path reaches lmutil's start in one piece and is not
    // split into words.
    SimInstallation sim{SimInstallation::Running, "/Applications/Brellin FLEXlm/bin"};
    mode_t previousMask;
};

} // namespace

TEST_F(StatusLog, HoldsTheListingWithModeReadWriteForAll)
{
    // The old text is longer than the new listing, so writing over it without cutting the file
    // short would leave a tail behind. Its 0600 also shows that success sets 0666 on an existing
    // file, which creation alone would not do.
    writeFile(log(), "an older listing that is much longer than the new one\n", 0600);
    ASSERT_EQ(writeServerStatusLog(), ResultOk);
    const std::string first = readFile(log());
    // rfind() with position 0 tries the start of the text alone, so 0 means that the listing
    // begins with this line.
    EXPECT_EQ(first.rfind("lmutil - simulated FLEXlm utility\n", 0), 0u) << first;
    EXPECT_NE(first.find("brellin: UP"), std::string::npos);
    EXPECT_EQ(first.find("an older listing"), std::string::npos);
    EXPECT_EQ(fileMode(log()), 0666);

    // A second run replaces the listing: the file holds that run's output only.
    writeFile(lmutil(), "#!/bin/sh\necho second listing\n", 0755);
    ASSERT_EQ(writeServerStatusLog(), ResultOk);
    EXPECT_EQ(readFile(log()), "second listing\n");
    // One call, not two: the script put in place for the second run does not record itself.
    EXPECT_EQ(sim.calls("lmutil"), std::vector<Arguments>{listing()});
    // A child that was not waited for would still be counted here after the call has returned.
    EXPECT_EQ(BrellinTest::zombieChildren(), 0);
}

// On failure the mode is not widened: the first run creates the file as 0666 less the mask 022,
// which is 0644, and the second leaves the 0640 it finds. The error text stays in the log for
// whoever has to find the cause.
TEST_F(StatusLog, FailingListingKeepsWhatWasPrinted)
{
    sim.setRunning(false);
    EXPECT_EQ(writeServerStatusLog(), ResultServerCommandFailed);
    EXPECT_NE(readFile(log()).find("Cannot connect to license server"), std::string::npos);
    EXPECT_EQ(fileMode(log()), 0644) << "0666 reduced by the umask";

    chmod(log().c_str(), 0640);
    EXPECT_EQ(writeServerStatusLog(), ResultServerCommandFailed);
    EXPECT_EQ(fileMode(log()), 0640) << "an existing file keeps its mode";
    EXPECT_EQ(sim.calls("lmutil"), std::vector<Arguments>(2, listing()));
}

TEST_F(StatusLog, ListingKilledBySignalFails)
{
    // The script kills itself after printing, so it ends without an exit code. That has to count
    // as a failure, and the line already written remains.
    writeFile(lmutil(), "#!/bin/sh\necho partial\nkill -KILL $$\n", 0755);
    EXPECT_EQ(writeServerStatusLog(), ResultServerCommandFailed);
    EXPECT_EQ(readFile(log()), "partial\n");
}

// The log is opened and emptied before lmutil is started, so the old text is gone even though
// nothing ran.
TEST_F(StatusLog, MissingLmutilLeavesAnEmptyFile)
{
    ASSERT_EQ(std::remove(lmutil().c_str()), 0);
    writeFile(log(), "old\n", 0666);
    EXPECT_EQ(writeServerStatusLog(), ResultServerCommandFailed);
    EXPECT_EQ(access(log().c_str(), F_OK), 0);
    EXPECT_EQ(readFile(log()), "");
}

// The server folder is looked up before the log is touched. Without a property list the old
// contents and the 0600 mode therefore survive, and the result differs from that of a failed
// command.
TEST_F(StatusLog, NoPropertyListStartsNothing)
{
    writeFile(log(), "kept\n", 0600);
    ASSERT_EQ(std::remove(sim.plistPath().c_str()), 0);
    EXPECT_EQ(writeServerStatusLog(), ResultServerNotInstalled);
    EXPECT_EQ(readFile(log()), "kept\n");
    EXPECT_EQ(fileMode(log()), 0600);
    EXPECT_TRUE(sim.calls().empty());
}

TEST_F(StatusLog, MissingLogFolderStartsNothing)
{
    const std::string folder = appSupportDir() + "log";
    // The folder must be empty before rmdir() can remove it.
    std::remove((folder + "/brellin.log").c_str());
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    EXPECT_EQ(writeServerStatusLog(), ResultServerCommandFailed);
    EXPECT_EQ(access(log().c_str(), F_OK), -1);
    EXPECT_TRUE(sim.calls().empty());
}

TEST_F(StatusLog, UnwritableLogFolderStartsNothing)
{
    // The property list can still be read here, so the failure comes from the log that nobody may
    // not create, and lmutil is not started.
    const int failed = BrellinTest::runAsNobody(
        [] { return writeServerStatusLog() == ResultServerCommandFailed ? 0 : 1; });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(access(log().c_str(), F_OK), -1);
    EXPECT_TRUE(sim.calls().empty());
}

// The mode is set on what lmutil wrote to, not on whatever the path names by then.
TEST_F(StatusLog, LinkSwappedInDuringTheListingKeepsItsTargetsMode)
{
    const std::string target = sim.path("/precious");
    writeFile(target, "precious\n", 0600);
    // While it runs, this lmutil deletes the log and puts a link to the target in its place. Its
    // output still goes to the file opened earlier. A chmod() by path afterwards would follow the
    // link and turn the target's 0600 into 0666.
    writeFile(lmutil(),
              "#!/bin/sh\nrm -f \"" + log() + "\"\nln -s \"" + target + "\" \"" + log() +
                  "\"\necho listing\n",
              0755);
    ASSERT_EQ(writeServerStatusLog(), ResultOk);
    EXPECT_EQ(fileMode(target), 0600);
    EXPECT_EQ(readFile(target), "precious\n");
}

// What someone who can write the log folder may leave where the status log goes.
enum class Planted { LinkToAFile, HardLinkToAFile, DanglingLink, Fifo, FifoWithAReader, Folder };

struct PlantCase
{
    const char *name;
    Planted planted;
};

void PrintTo(const PlantCase &plantCase, std::ostream *stream)
{
    *stream << plantCase.name;
}

class PlantedStatusLog : public StatusLog, public ::testing::WithParamInterface<PlantCase>
{
protected:
    // Closes the FIFO's reading end after the test body; -1 means that none was opened.
    ~PlantedStatusLog() override
    {
        if (reader >= 0)
            close(reader);
    }

    std::string target() const { return sim.path("/precious"); }

    // A failed ASSERT leaves this method but not the test that called it; the lstat() there stops
    // the test if nothing was planted.
    void plant()
    {
        switch (GetParam().planted) {
        case Planted::LinkToAFile:
            writeFile(target(), "precious\n", 0600);
            ASSERT_EQ(symlink(target().c_str(), log().c_str()), 0);
            break;
        case Planted::HardLinkToAFile:
            writeFile(target(), "precious\n", 0600);
            // A hard link looks like an ordinary file to lstat(), so a check for links or file
            // types does not catch it; the link count of two gives it away.
            ASSERT_EQ(link(target().c_str(), log().c_str()), 0);
            break;
        case Planted::DanglingLink:
            ASSERT_EQ(symlink(target().c_str(), log().c_str()), 0);
            break;
        case Planted::Fifo:
            ASSERT_EQ(mkfifo(log().c_str(), 0600), 0);
            break;
        case Planted::FifoWithAReader:
            ASSERT_EQ(mkfifo(log().c_str(), 0600), 0);
            // O_NONBLOCK lets a FIFO be opened for reading with no writer yet. With this reader in
            // place an open for writing would succeed at once, so the refusal has to come from
            // looking at what was opened, not from a failing open. The descriptor must stay open
            // during the call.
            reader = open(log().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            break;
        case Planted::Folder:
            ASSERT_EQ(mkdir(log().c_str(), 0700), 0);
            break;
        }
    }

    int reader = -1;
};

// The tests run as root, so a link followed here could clobber any file of the system.
TEST_P(PlantedStatusLog, IsRefusedAndLeftAsItWas)
{
    plant();
    struct stat before
    {
    };
    // lstat() describes the planted entry itself; stat() would follow a link and fail on the
    // dangling one.
    ASSERT_EQ(lstat(log().c_str(), &before), 0);

    // Opening a FIFO for writing blocks until a reader comes: never, here.
    const std::string outcome = BrellinTest::runInChildWithin(30, [] {
        const ResultCode result = writeServerStatusLog();
        return result == ResultServerCommandFailed ? "" : "result " + std::to_string(result);
    });
    EXPECT_EQ(outcome, "");

    struct stat after
    {
    };
    ASSERT_EQ(lstat(log().c_str(), &after), 0);
    // The same inode and mode mean that the entry was neither replaced by a new file nor given the
    // log's 0666.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (GetParam().planted == Planted::LinkToAFile ||
        GetParam().planted == Planted::HardLinkToAFile) {
        EXPECT_EQ(readFile(target()), "precious\n");
        EXPECT_EQ(fileMode(target()), 0600);
    }
    // Opening with O_CREAT through a dangling link would create the file it points to.
    if (GetParam().planted == Planted::DanglingLink) {
        EXPECT_EQ(access(target().c_str(), F_OK), -1) << "the link's target was created";
    }
    EXPECT_TRUE(sim.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedStatusLog,
    ::testing::Values(PlantCase{"link_to_a_file", Planted::LinkToAFile},
                      PlantCase{"hard_link_to_a_file", Planted::HardLinkToAFile},
                      PlantCase{"dangling_link", Planted::DanglingLink},
                      PlantCase{"fifo", Planted::Fifo},
                      PlantCase{"fifo_with_a_reader", Planted::FifoWithAReader},
                      PlantCase{"folder", Planted::Folder}),
    [](const ::testing::TestParamInfo<PlantCase> &info) { return info.param.name; });
