// Preloaded into the program by end-to-end tests, after the dynamic loader
// is done. It makes the host fail the way real machines do:
//
//   QUENTARO_TEST_EXHAUST_DESCRIPTORS   every free descriptor is taken
//   QUENTARO_TEST_FILE_SIZE_LIMIT=N     files cannot grow past N bytes
//   QUENTARO_TEST_DEVICE_ERROR=EIO|EROFS|EIO-HALFWAY|EIO-WRITE|EIO-ONCE
//       reads of KELMAR.DAT fail with EIO (a failing disk), or opening it or
//       its new copy for writing fails with EROFS (a read-only mount); reads
//       after the first fail (an error halfway); writes to it or its new copy
//       fail with EIO; only its first read fails (a retry then succeeds)
//   QUENTARO_TEST_READ_ONLY=1
//       making, writing or moving any file fails with EROFS, as on a file
//       system mounted read-only
//   QUENTARO_TEST_STALL_READ=NAME
//       a read of a file of that name (any folder, any case) never returns,
//       as a read of a pipe whose writer stays silent: the run waits there
//       until a signal ends it
//   QUENTARO_TEST_FAULT=divide|pointer|stack|memory
//       when the program first opens KELMAR.DAT it divides by zero, writes
//       through a null pointer, recurses without end, or asks for more
//       memory than there is
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <new>

namespace {

__attribute__((constructor)) void InjectFaults() {
  if (getenv("QUENTARO_TEST_EXHAUST_DESCRIPTORS") != nullptr) {
    struct rlimit limit = {64, 64};
    setrlimit(RLIMIT_NOFILE, &limit);
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
  }
  if (const char* size = getenv("QUENTARO_TEST_FILE_SIZE_LIMIT")) {
    const rlim_t bytes = static_cast<rlim_t>(atol(size));
    struct rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
}

bool Is(const char* variable, const char* value) {
  const char* set = getenv(variable);
  return set != nullptr && strcmp(set, value) == 0;
}

// The data file itself, or the hidden new copy of it (".KELMAR.DAT.xxxxxx").
bool IsDataFile(const char* path) {
  const char* base = strrchr(path, '/');
  base = base == nullptr ? path : base + 1;
  return strcasecmp(base, "KELMAR.DAT") == 0 || strncasecmp(base, ".KELMAR.DAT.", 12) == 0;
}

constexpr int MaxWatched = 64;
bool Watched[MaxWatched];  // descriptors open on the data file
int ReadsSeen[MaxWatched];
bool Stalled[MaxWatched];  // descriptors whose reads never return

bool IsStalledFile(const char* path) {
  const char* name = getenv("QUENTARO_TEST_STALL_READ");
  if (name == nullptr) return false;
  const char* base = strrchr(path, '/');
  return strcasecmp(base == nullptr ? path : base + 1, name) == 0;
}

void Watch(int handle, const char* path) {
  if (handle < 0 || handle >= MaxWatched) return;
  Watched[handle] = IsDataFile(path);
  ReadsSeen[handle] = 0;
  Stalled[handle] = IsStalledFile(path);
}

bool ReadOnlyMount() {
  return getenv("QUENTARO_TEST_READ_ONLY") != nullptr;
}

bool RefusedAsReadOnly() {
  if (!ReadOnlyMount()) return false;
  errno = EROFS;
  return true;
}

volatile int Zero = 0;
volatile int Seven = 7;  // a numerator the compiler cannot know
volatile std::size_t HugeSize = static_cast<std::size_t>(-1) / 4;
void* volatile Kept = nullptr;

// Deeper and deeper until the stack runs out; the frame keeps the call
// from being turned into a loop.
__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (Zero == 0) return Recurse(depth + 1) + frame[0];
  return frame[0];
}

void FaultNow() {
  if (Is("QUENTARO_TEST_FAULT", "divide")) Zero = Seven / Zero;
  if (Is("QUENTARO_TEST_FAULT", "pointer")) *static_cast<volatile int*>(nullptr) = Zero;
  if (Is("QUENTARO_TEST_FAULT", "stack")) Zero = Recurse(0);
  if (Is("QUENTARO_TEST_FAULT", "memory")) {
    Kept = ::operator new(HugeSize);
  }
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  using OpenProc = int (*)(const char*, int, ...);
  static const auto realOpen = reinterpret_cast<OpenProc>(dlsym(RTLD_NEXT, "open"));
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if ((flags & O_ACCMODE) != O_RDONLY && RefusedAsReadOnly()) return -1;
  if (IsDataFile(path)) {
    FaultNow();
    if (Is("QUENTARO_TEST_DEVICE_ERROR", "EROFS") && (flags & O_ACCMODE) != O_RDONLY) {
      errno = EROFS;
      return -1;
    }
  }
  const int handle = realOpen(path, flags, mode);
  Watch(handle, path);
  return handle;
}

extern "C" int mkstemp(char* pattern) {
  using MkstempProc = int (*)(char*);
  static const auto realMkstemp = reinterpret_cast<MkstempProc>(dlsym(RTLD_NEXT, "mkstemp"));
  if (Is("QUENTARO_TEST_DEVICE_ERROR", "EROFS") && IsDataFile(pattern)) {
    errno = EROFS;
    return -1;
  }
  return realMkstemp(pattern);
}

extern "C" int mkostemp(char* pattern, int flags) {
  using MkostempProc = int (*)(char*, int);
  static const auto realMkostemp = reinterpret_cast<MkostempProc>(dlsym(RTLD_NEXT, "mkostemp"));
  if (RefusedAsReadOnly()) return -1;
  if (Is("QUENTARO_TEST_DEVICE_ERROR", "EROFS") && IsDataFile(pattern)) {
    errno = EROFS;
    return -1;
  }
  const int handle = realMkostemp(pattern, flags);
  Watch(handle, pattern);
  return handle;
}

static int FailedReads = 0;  // of the data file, for EIO-ONCE

extern "C" ssize_t read(int handle, void* buffer, size_t count) {
  using ReadProc = ssize_t (*)(int, void*, size_t);
  static const auto realRead = reinterpret_cast<ReadProc>(dlsym(RTLD_NEXT, "read"));
  if (handle >= 0 && handle < MaxWatched && Stalled[handle]) {
    for (;;) pause();
  }
  if (handle >= 0 && handle < MaxWatched && Watched[handle] &&
      (Is("QUENTARO_TEST_DEVICE_ERROR", "EIO") ||
       (Is("QUENTARO_TEST_DEVICE_ERROR", "EIO-HALFWAY") && ReadsSeen[handle]++ > 0) ||
       (Is("QUENTARO_TEST_DEVICE_ERROR", "EIO-ONCE") && FailedReads++ == 0))) {
    errno = EIO;
    return -1;
  }
  return realRead(handle, buffer, count);
}

extern "C" ssize_t write(int handle, const void* buffer, size_t count) {
  using WriteProc = ssize_t (*)(int, const void*, size_t);
  static const auto realWrite = reinterpret_cast<WriteProc>(dlsym(RTLD_NEXT, "write"));
  if (handle >= 0 && handle < MaxWatched && Watched[handle] &&
      Is("QUENTARO_TEST_DEVICE_ERROR", "EIO-WRITE")) {
    errno = EIO;
    return -1;
  }
  return realWrite(handle, buffer, count);
}

extern "C" int rename(const char* from, const char* to) {
  using RenameProc = int (*)(const char*, const char*);
  static const auto realRename = reinterpret_cast<RenameProc>(dlsym(RTLD_NEXT, "rename"));
  if (RefusedAsReadOnly()) return -1;
  return realRename(from, to);
}

extern "C" int close(int handle) {
  using CloseProc = int (*)(int);
  static const auto realClose = reinterpret_cast<CloseProc>(dlsym(RTLD_NEXT, "close"));
  if (handle >= 0 && handle < MaxWatched) Watched[handle] = Stalled[handle] = false;
  return realClose(handle);
}
