// Runs a command and prints its wall time in seconds and its peak resident
// memory in KiB, read from wait4.  Being small itself, it does not inflate
// the child's peak the way a fork of a large interpreter would.  The
// directory and the standard output are set up before the clock starts, so
// that it holds little but the child: runs of a few milliseconds are
// compared.  A fork and not posix_spawn: a child that shares the parent's
// memory until its exec would take the parent's peak as its own.
//
//   measure DIRECTORY STDOUT_FILE PROGRAM [ARGUMENT...]
//
// PROGRAM and STDOUT_FILE are taken as seen from DIRECTORY.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: measure DIRECTORY STDOUT_FILE PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    if (chdir(argv[1]) != 0)
        return 2;
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
        return 2;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (dup2(out, 1) < 0)
            _exit(126);
        close(out);
        execv(argv[3], argv + 3);
        _exit(127);
    }
    if (child < 0)
        return 2;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return 2;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%.6f %ld %d\n", elapsed.count(), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    return 0;
}
