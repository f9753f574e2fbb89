/* The floor of a command-line run: the least work that a run on a drive
 * must do, written as plainly as C allows. It reads the data file and each
 * template whole, and replaces the data file and one output per template
 * durably: a new file beside the target, written, stamped with the
 * template's time, flushed to the disk, and renamed over the target. It
 * does not choose lines; the generator's own work is measured elsewhere.
 *
 *   floor DIR DATAFILE TEMPLATE=OUTPUT...
 *
 * Paths are relative to DIR. Exit status 0 when every file was replaced. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char Buffer[1 << 20];

/* Reads all of name into Buffer; returns the length, or -1. */
static long ReadWhole(int dir, const char* name, struct timespec* mtime) {
  const int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  long total = 0;
  for (;;) {
    const ssize_t n = read(fd, Buffer + total, sizeof Buffer - (size_t)total);
    if (n <= 0) break;
    total += n;
  }
  if (mtime != NULL) {
    struct stat info;
    if (fstat(fd, &info) == 0) *mtime = info.st_mtim;
  }
  close(fd);
  return total;
}

/* Replaces target with length bytes of Buffer: new file, write, stamp,
 * fsync, rename. */
static int Replace(int dir, const char* target, long length, const struct timespec* mtime) {
  char temp[4096];
  snprintf(temp, sizeof temp, ".%s.%d", target, (int)getpid());
  const int fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  int ok = write(fd, Buffer, (size_t)length) == length;
  if (mtime != NULL) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, *mtime};
    ok = ok && futimens(fd, times) == 0;
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && renameat(dir, temp, dir, target) == 0;
  if (!ok) unlinkat(dir, temp, 0);
  return ok ? 0 : -1;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: floor DIR DATAFILE TEMPLATE=OUTPUT...\n");
    return 2;
  }
  const int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 1;
  int failed = 0;
  struct timespec dataTime;
  const long dataLength = ReadWhole(dir, argv[2], &dataTime);
  if (dataLength < 0 || Replace(dir, argv[2], dataLength, &dataTime) != 0) failed = 1;
  for (int i = 3; i < argc; ++i) {
    char pair[4096];
    snprintf(pair, sizeof pair, "%s", argv[i]);
    char* output = strchr(pair, '=');
    if (output == NULL) return 2;
    *output++ = '\0';
    struct timespec templateTime;
    const long length = ReadWhole(dir, pair, &templateTime);
    if (length < 0 || Replace(dir, output, length, &templateTime) != 0) failed = 1;
  }
  return failed;
}
