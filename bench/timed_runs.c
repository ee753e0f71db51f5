/* timed_runs.c: times whole runs of programs without a shell in between: each run is a fork, an exec and
 * a wait of this process, its wall time taken on the monotonic clock around them, its CPU time and peak
 * resident memory from wait4. The programs are run in turn, ROUNDS times over, so that whatever else the
 * machine does falls on all of them alike.
 *   timed_runs ROUNDS DIR COMMAND [ARG...] [--- COMMAND [ARG...]]...
 * Each run starts in DIR with its standard streams on /dev/null. Prints one line a run:
 *   COMMAND_INDEX WALL_MICROSECONDS CPU_MICROSECONDS PEAK_KIB STATUS
 * Built and run by bench/run.sh. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long micros_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: timed_runs ROUNDS DIR COMMAND [ARG...] [--- COMMAND [ARG...]]...\n");
        return 2;
    }
    const int rounds = atoi(argv[1]);
    const char* dir = argv[2];
    char** commands[64];
    int count = 0;
    commands[count++] = &argv[3];
    for (int i = 3; i < argc; ++i)
        if (strcmp(argv[i], "---") == 0) {
            argv[i] = NULL;
            if (i + 1 < argc && count < 64) commands[count++] = &argv[i + 1];
        }
    for (int round = 0; round < rounds; ++round)
        for (int c = 0; c < count; ++c) {
            const long long start = micros_now();
            const pid_t pid = fork();
            if (pid < 0) return perror("fork"), 1;
            if (pid == 0) {
                const int null = open("/dev/null", O_RDWR);
                if (null < 0 || chdir(dir) != 0) _exit(126);
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
                execv(commands[c][0], commands[c]);
                _exit(127);
            }
            int status = 0;
            struct rusage usage;
            if (wait4(pid, &status, 0, &usage) < 0) return perror("wait4"), 1;
            const long long wall = micros_now() - start;
            const long long cpu = (long long)usage.ru_utime.tv_sec * 1000000 + usage.ru_utime.tv_usec +
                                  (long long)usage.ru_stime.tv_sec * 1000000 + usage.ru_stime.tv_usec;
            printf("%d %lld %lld %ld %d\n", c, wall, cpu, usage.ru_maxrss,
                   WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
    return 0;
}
