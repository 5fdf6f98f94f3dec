// Trenvask: runs one command, given as its first argument, with the remaining arguments.
// The command replaces this process, so its output is ours and its exit status ours.
// No shell and no PATH search take part; in every argument a backslash followed by a
// blank stands for a blank, and nothing else is special. Only the C library is used: this
// start-up is paid on every privileged run, which is also why the tool is C.

#include "unescape.h"

#include <errno.h>
#include <stddef.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

static void say(const char *text)
{
    const size_t length = strlen(text);
    if (write(STDERR_FILENO, text, length) < 0) {
        // Nothing more can be done without a standard error.
    }
}

// A closed standard descriptor would be reused by the first file the command opens.
static void openStandardDescriptors(void)
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
}

// exec keeps ignored signals ignored; a command that inherits an ignored SIGPIPE would
// write on forever into a pipe nobody reads.
static void resetSignals(void)
{
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        signal(signalNumber, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
}

int main(int argc, char **argv)
{
    openStandardDescriptors();
    resetSignals();
    if (argc < 2) {
        say("usage: Trenvask command [argument ...]\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i)
        unescapeBlanks(argv[i]);
    execv(argv[1], argv + 1);

    const int error = errno;
    say("Trenvask: ");
    say(argv[1]);
    say(": ");
    say(strerror(error));
    say("\n");
    return error == ENOENT || error == ENOTDIR ? 127 : 126;
}
