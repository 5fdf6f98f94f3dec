#pragma once
// Small RAII helpers for tests: temporary folders, environment variables, and running a
// piece of a test as an unprivileged user (the tests run as root, which passes every
// permission check).

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace BrellinTest {

// A fresh folder under TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return folder; }
    std::string file(const std::string &name) const { return folder + "/" + name; }

private:
    std::string folder;
};

// Sets (or, with unset(), removes) one environment variable for a scope.
class ScopedEnv
{
public:
    ScopedEnv(const std::string &name, const std::string &value);
    explicit ScopedEnv(const std::string &name); // unsets it
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name;
    bool hadValue = false;
    std::string oldValue;
};

void writeFile(const std::string &path, const std::string &contents, int mode = 0644);
std::string readFile(const std::string &path);
// The file's permission bits, or -1.
int fileMode(const std::string &path);

// Points the running executable's location, and so the helper tool's lookup, at a
// program in folder for the scope.
class ExecutableFolder
{
public:
    explicit ExecutableFolder(const std::string &folder);
    ~ExecutableFolder();
    ExecutableFolder(const ExecutableFolder &) = delete;
    ExecutableFolder &operator=(const ExecutableFolder &) = delete;
};

// Runs body in a forked child that has dropped to user and group 65534 and returns the
// child's exit code (body's result as the code, 255 when the drop failed). body must
// only use async-signal-safe work or plain library calls; gtest assertions in it do not
// reach the parent.
int runAsNobody(const std::function<int()> &body);

// The other side of a race: runs step over and over in a forked child that has dropped to
// user and group 65534, until the object goes. The child also ends with this process, and
// after seconds at the latest.
class RivalAsNobody
{
public:
    RivalAsNobody(unsigned seconds, const std::function<void()> &step);
    ~RivalAsNobody();
    RivalAsNobody(const RivalAsNobody &) = delete;
    RivalAsNobody &operator=(const RivalAsNobody &) = delete;

private:
    pid_t pid = -1;
};

// Runs body in a forked child (a fresh copy of this process's state, so process-wide
// caches can be tested from their first call) and returns what body returned: an empty
// string for success, else a description of what went wrong.
std::string runInChild(const std::function<std::string()> &body);

// runInChild with a watchdog: the child is ended by SIGALRM after seconds, so a call that
// blocks for ever fails the test instead of hanging it. A hang detector, not a timing.
std::string runInChildWithin(unsigned seconds, const std::function<std::string()> &body);

// Caps the address space of this process at what it maps now plus headroom bytes, so
// that a larger allocation fails; meant for the body of runInChild. False when the cap
// cannot be set.
bool capAddressSpace(std::size_t headroom);

// Under a sanitizer an allocation that finds no memory ends the process with the
// sanitizer's report; only a plain build throws std::bad_alloc then.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool exhaustionThrows = false;
#else
constexpr bool exhaustionThrows = true;
#endif

// What may stand in a file's place when someone else can write its folder: each would
// make a plain read wait for ever (a FIFO without a writer) or never end (/dev/zero).
enum class SpecialFile { Fifo, DevZero, Folder, LinkToDevZero };
// Replaces whatever is at path (a file or an empty folder) with kind; false on failure.
bool plantSpecialFile(SpecialFile kind, const std::string &path);
// A row name for tables of cases: "fifo", "dev_zero", "folder", "link_to_dev_zero".
const char *specialFileName(SpecialFile kind);
inline void PrintTo(SpecialFile kind, std::ostream *stream)
{
    *stream << specialFileName(kind);
}
constexpr SpecialFile allSpecialFiles[] = {SpecialFile::Fifo, SpecialFile::DevZero,
                                           SpecialFile::Folder, SpecialFile::LinkToDevZero};

// Whether the "SigIgn:" line of /proc/PID/status (as text) marks signalNumber ignored.
bool signalIgnored(const std::string &sigIgnLine, int signalNumber);

// How many children of this process have exited but are not yet reaped.
int zombieChildren();

} // namespace BrellinTest
