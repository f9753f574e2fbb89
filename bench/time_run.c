/* Runs one command and reports what it cost, measured from outside:
 *
 *   time_run DIR STDOUT PROGRAM [ARG...]
 *
 * runs PROGRAM in DIR with its standard output to the file STDOUT ("-" for
 * none) and prints "WALL USER SYSTEM MAXRSS" (seconds, seconds, seconds,
 * kilobytes). Measuring here, in a small process, keeps the peak memory of
 * the caller out of the child's figure. Exit status: the command's. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: time_run DIR STDOUT PROGRAM [ARG...]\n");
    return 2;
  }
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    if (chdir(argv[1]) != 0) _exit(126);
    const int out = argv[2][0] == '-' && argv[2][1] == '\0'
                        ? open("/dev/null", O_WRONLY)
                        : open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = open("/dev/null", O_RDWR);
    if (out < 0 || none < 0) _exit(126);
    dup2(none, 0);
    dup2(out, 1);
    dup2(none, 2);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) return 2;
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double wall = (double)(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
  printf("%.6f %.6f %.6f %ld\n", wall, usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6,
         usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6, usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
