// A small program with known behaviour for the helper-tool tests.
//   args            each argument hex-encoded, one per line
//   emit N          N bytes of 'x' in lines of 99 plus a line feed
//   fds             the open descriptors, one per line
//   ignored         the mask of ignored signals from /proc/self/status
//   die             ends itself with SIGKILL
//   exit N          ends with status N

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int dumpArguments(int argc, char **argv)
{
    for (int i = 2; i < argc; ++i) {
        for (const char *c = argv[i]; *c; ++c)
            std::printf("%02x", static_cast<unsigned char>(*c));
        std::printf("\n");
    }
    return 0;
}

int emit(long bytes)
{
    std::string line(99, 'x');
    line += '\n';
    for (; bytes >= 100; bytes -= 100)
        std::fwrite(line.data(), 1, line.size(), stdout);
    std::fwrite(line.data(), 1, static_cast<size_t>(bytes), stdout);
    return 0;
}

int listDescriptors()
{
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return 1;
    const int own = dirfd(dir);
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own)
            std::printf("%s\n", entry->d_name);
    }
    closedir(dir);
    return 0;
}

int ignoredSignals()
{
    FILE *status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status && std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "SigIgn:", 7) == 0)
            std::fputs(line, stdout);
    }
    if (status)
        std::fclose(status);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "args")
        return dumpArguments(argc, argv);
    if (mode == "emit" && argc > 2)
        return emit(std::atol(argv[2]));
    if (mode == "fds")
        return listDescriptors();
    if (mode == "ignored")
        return ignoredSignals();
    if (mode == "die") {
        std::fflush(stdout);
        raise(SIGKILL);
    }
    if (mode == "exit" && argc > 2)
        return std::atoi(argv[2]);
    return 99;
}
