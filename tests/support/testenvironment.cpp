/*
 * Gives tests scoped changes to the file system and environment, and runs pieces of a test in
 * forked children. The scoped objects change state in the constructor and undo it in the
 * destructor. The child runners hand a result back by exit code or, for text, through a pipe. The
 * rest plants special files, limits memory, and reads signal and process state in the text format
 * of /proc.
 */
#include "tests/support/testenvironment.h"

#include "Platform/executablepath.h"

#include <dirent.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace BrellinTest {

namespace {

void removeTree(const std::string &path)
{
    struct stat info
    {
    };
    // lstat does not follow links, so a symbolic link is itself unlinked and its target stays
    // untouched.
    if (lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode)) {
        // An owner without root's rights needs read, write and search permission to list and empty
        // the folder, and a test may have removed them.
        chmod(path.c_str(), 0700);
        if (DIR *dir = opendir(path.c_str())) {
            while (dirent *entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    removeTree(path + "/" + name);
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Ends this process by SIGALRM after seconds, whatever the caller did to the signal.
void endAfter(unsigned seconds)
{
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    // A forked child inherits blocked and ignored signals. Either would keep the alarm from ending
    // it, so both are reset before the timer starts.
    sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    signal(SIGALRM, SIG_DFL);
    alarm(seconds);
}

} // namespace

TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/brellin-test-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    folder = pattern;
}

TempDir::~TempDir()
{
    removeTree(folder);
}

// The delegated constructor saves the old value first, so the destructor can restore it.
ScopedEnv::ScopedEnv(const std::string &name, const std::string &value) : ScopedEnv(name)
{
    setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::ScopedEnv(const std::string &name) : name(name)
{
    if (const char *value = std::getenv(name.c_str())) {
        // Tells a variable that was set but empty from one that was not set.
        hadValue = true;
        oldValue = value;
    }
    unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (hadValue)
        setenv(name.c_str(), oldValue.c_str(), 1);
    else
        unsetenv(name.c_str());
}

void writeFile(const std::string &path, const std::string &contents, int mode)
{
    {
        // The inner scope closes the stream, and so flushes it, before the mode changes. chmod
        // then sets the exact mode, whatever the umask.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << contents;
    }
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

int fileMode(const std::string &path)
{
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

int runAsNobody(const std::function<int()> &body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The groups must go first: after setuid the process may no longer change them.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(255);
        // _exit skips the exit handlers and stdio buffers copied from the parent. Only the low
        // eight bits arrive, so -1 becomes 255.
        _exit(body() & 0xff);
    }
    if (pid < 0)
        return 255;
    int status = 0;
    waitpid(pid, &status, 0);
    // 254 stands for a child ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

RivalAsNobody::RivalAsNobody(unsigned seconds, const std::function<void()> &step)
{
    const pid_t parent = getpid();
    pid = fork();
    if (pid != 0)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(0);
    endAfter(seconds);
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        _exit(255);
    for (;;)
        step();
}

RivalAsNobody::~RivalAsNobody()
{
    // After a failed fork pid is -1, and kill(-1) would signal every process this one may signal.
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    // Reaps the child, which zombieChildren would otherwise count.
    waitpid(pid, nullptr, 0);
}

ExecutableFolder::ExecutableFolder(const std::string &folder)
{
    Platform::overrideExecutablePath(folder + "/program");
}

ExecutableFolder::~ExecutableFolder()
{
    Platform::overrideExecutablePath(std::string());
}

std::string runInChild(const std::function<std::string()> &body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string result = body();
        ssize_t written = 0;
        while (written < static_cast<ssize_t>(result.size())) {
            // write may take only part of the data, so the loop goes on from what was written.
            const ssize_t n = write(fds[1], result.data() + written, result.size() - written);
            if (n <= 0)
                break;
            written += n;
        }
        _exit(0);
    }
    // While the parent holds a write end, read would not see the end of the data.
    close(fds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    // Reads before waiting: a result larger than the pipe's buffer would block the child, and
    // waitpid would then wait for ever.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // This is the raw wait status: exit code 1 shows as 256, an end by SIGALRM as 14.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        result += " (child ended abnormally: status " + std::to_string(status) + ")";
    return result;
}

std::string runInChildWithin(unsigned seconds, const std::function<std::string()> &body)
{
    return runInChild([seconds, &body] {
        // Set inside the child, so the alarm cannot hit the test process.
        endAfter(seconds);
        return body();
    });
}

bool capAddressSpace(std::size_t headroom)
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    if (!(statm >> pages))
        return false;
    // The first field of statm is the mapped size in pages: 5000 pages of 4096 bytes and a
    // headroom of 1048576 give 21528576.
    const rlim_t limit = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + headroom;
    // Lowers the hard limit too, which an unprivileged process cannot raise again.
    const rlimit cap{limit, limit};
    return setrlimit(RLIMIT_AS, &cap) == 0;
}

bool plantSpecialFile(SpecialFile kind, const std::string &path)
{
    // unlink refuses a folder, so rmdir follows. A missing path is fine, but a folder with entries
    // makes the call fail.
    if (unlink(path.c_str()) != 0 && errno != ENOENT && rmdir(path.c_str()) != 0)
        return false;
    switch (kind) {
    case SpecialFile::Fifo:
        return mkfifo(path.c_str(), 0644) == 0;
    case SpecialFile::DevZero:
        // Making a device node needs root's rights.
        return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
    case SpecialFile::Folder:
        return mkdir(path.c_str(), 0755) == 0;
    case SpecialFile::LinkToDevZero:
        return symlink("/dev/zero", path.c_str()) == 0;
    }
    return false;
}

const char *specialFileName(SpecialFile kind)
{
    switch (kind) {
    case SpecialFile::Fifo:
        return "fifo";
    case SpecialFile::DevZero:
        return "dev_zero";
    case SpecialFile::Folder:
        return "folder";
    case SpecialFile::LinkToDevZero:
        return "link_to_dev_zero";
    }
    return "unknown";
}

bool signalIgnored(const std::string &sigIgnLine, int signalNumber)
{
    const auto tab = sigIgnLine.find_first_of(" \t");
    if (tab == std::string::npos)
        return false;
    // Signal n is bit n - 1 of the hexadecimal mask: 0000000000001000 has bit 12 set, so signal 13
    // is ignored.
    const unsigned long long mask = std::strtoull(sigIgnLine.c_str() + tab, nullptr, 16);
    return (mask >> (signalNumber - 1)) & 1;
}

int zombieChildren()
{
    int zombies = 0;
    const std::string self = std::to_string(getpid());
    DIR *proc = opendir("/proc");
    if (!proc)
        return 0;
    while (dirent *entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        // Skips entries without a stat file and processes that went after readdir named them.
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: comm may hold blanks, so read after the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        // From "42 (a) b) Z 7" this leaves " Z 7": state Z, parent 7.
        std::istringstream rest(line.substr(close + 1));
        std::string state, parent;
        rest >> state >> parent;
        if (parent == self && state == "Z")
            ++zombies;
    }
    closedir(proc);
    return zombies;
}

} // namespace BrellinTest
