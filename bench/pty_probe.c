/* Runs a program in a pseudo-terminal of 80 x 25 and records what it sends.
 *
 *   pty_probe [--rows N] OUTDIR QUIET_MS PROGRAM [ARG...] -- KEYS...
 *
 * --rows gives the terminal N rows instead of 25 (80 columns still).
 * Phase 0 is the start: everything the program sends until it has been
 * quiet for QUIET_MS. Then each KEYS argument (C escapes: \e, \xNN) is typed
 * and the answer read the same way, one phase per argument. The bytes of
 * phase n go to OUTDIR/phase-n.bin; standard output gets one line per phase:
 * "phase N BYTES LAST_BYTE_MS" (milliseconds from the start of the program,
 * or from the key, to the last byte of the phase). The program is then
 * waited for; it is killed if it has not ended after the last phase. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static size_t Unescape(const char* text, char* out) {
  size_t n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '\\') {
      out[n++] = *p;
      continue;
    }
    ++p;
    if (*p == 'e') {
      out[n++] = 27;
    } else if (*p == 'r') {
      out[n++] = '\r';
    } else if (*p == 'x' && p[1] != '\0' && p[2] != '\0') {
      char hex[3] = {p[1], p[2], 0};
      out[n++] = (char)strtol(hex, NULL, 16);
      p += 2;
    } else if (*p == '\0') {
      break;
    } else {
      out[n++] = *p;
    }
  }
  return n;
}

/* Reads until the program has been quiet for quietMs (or has closed the
 * terminal); returns the bytes read and the time of the last one. */
static size_t ReadPhase(int master, FILE* sink, int quietMs, double* lastByte, int* closed) {
  size_t total = 0;
  char buffer[65536];
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    const int ready = poll(&p, 1, quietMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return total;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) {
      *closed = 1;
      return total;
    }
    *lastByte = NowMs();
    fwrite(buffer, 1, (size_t)n, sink);
    total += (size_t)n;
  }
}

int main(int argc, char** argv) {
  unsigned short rows = 25;
  if (argc > 2 && strcmp(argv[1], "--rows") == 0) {
    rows = (unsigned short)atoi(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc < 4 || rows == 0) {
    fprintf(stderr, "usage: pty_probe [--rows N] OUTDIR QUIET_MS PROGRAM [ARG...] -- KEYS...\n");
    return 2;
  }
  const char* outdir = argv[1];
  const int quietMs = atoi(argv[2]);
  int separator = 3;
  while (separator < argc && strcmp(argv[separator], "--") != 0) ++separator;
  char** programArgs = argv + 3;
  const int keyCount = separator < argc ? argc - separator - 1 : 0;
  char** keys = argv + separator + 1;
  if (separator < argc) argv[separator] = NULL;

  struct winsize size = {rows, 80, 0, 0};
  int master = -1;
  const double start = NowMs();
  const pid_t child = forkpty(&master, NULL, NULL, &size);
  if (child < 0) {
    perror("forkpty");
    return 2;
  }
  if (child == 0) {
    execvp(programArgs[0], programArgs);
    perror("exec");
    _exit(127);
  }
  int closed = 0;
  for (int phase = 0; phase <= keyCount; ++phase) {
    char path[4096];
    snprintf(path, sizeof path, "%s/phase-%d.bin", outdir, phase);
    FILE* sink = fopen(path, "wb");
    if (sink == NULL) {
      perror(path);
      return 2;
    }
    double from = start;
    if (phase > 0) {
      char typed[256];
      const size_t n = Unescape(keys[phase - 1], typed);
      from = NowMs();
      if (!closed && write(master, typed, n) != (ssize_t)n) closed = 1;
    }
    double last = from;
    const size_t bytes = closed ? 0 : ReadPhase(master, sink, quietMs, &last, &closed);
    fclose(sink);
    printf("phase %d %zu %.3f\n", phase, bytes, last - from);
  }
  int status = 0;
  for (int tries = 0; tries < 50; ++tries) {
    if (waitpid(child, &status, WNOHANG) == child) return 0;
    char drain[4096];
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 20) > 0 && read(master, drain, sizeof drain) <= 0) usleep(1000);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return 0;
}
