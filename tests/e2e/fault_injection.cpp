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
//       a read of a file of that name (any folder, any case) never returns:
//       the run stays at that point until a signal ends it
//   QUENTARO_TEST_FAULT=divide|pointer|stack|memory
//       when the program first opens KELMAR.DAT it divides by zero, writes
//       through a null pointer, recurses without end, or asks for more
//       memory than there is
//   QUENTARO_TEST_SIGNAL_AT_RESTORE=TERM|HUP|INT|QUIT|USR2
//       the first time the terminal's normal modes are set back (line input
//       again, inside the terminal library's end call), the program sends
//       itself that signal just before: a signal arriving while the
//       terminal is being given back
//   QUENTARO_TEST_SIGNAL_AT_TAKEOVER=TERM|HUP|INT|QUIT|USR2
//       the same just after line input is first turned off: a signal
//       arriving while the terminal is being taken over
//   QUENTARO_TEST_SIGNAL_AT_RESUME=TERM|HUP|INT|QUIT|USR2
//       the same just after the alternate screen is asked for again once
//       line input was on (after a stop): a signal arriving while the
//       terminal is set up again
//   QUENTARO_TEST_KILL_AFTER_MKDTEMP=PREFIX
//       the program is killed (SIGKILL) as soon as it has made a temporary
//       folder whose name starts with PREFIX: a kill at the earliest moment
//       a folder of the run exists
//   QUENTARO_TEST_KILL_AFTER_UNLINK=NAME
//       the program is killed (SIGKILL) as soon as it has removed a file of
//       that name (any folder): a kill in the middle of removing a folder
//   QUENTARO_TEST_SYNC_TRACE=FILE
//       each fsync of the program (not of the programs it starts) appends
//       the line "fsync" to FILE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <termios.h>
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

// A file whose reads stall, by its last name.
bool IsStalled(const char* path) {
  const char* stalled = getenv("QUENTARO_TEST_STALL_READ");
  if (stalled == nullptr) return false;
  const char* base = strrchr(path, '/');
  return strcasecmp(base == nullptr ? path : base + 1, stalled) == 0;
}

constexpr int MaxWatched = 64;
bool Watched[MaxWatched];  // descriptors open on the data file
bool Stalled[MaxWatched];  // descriptors whose reads never return
int ReadsSeen[MaxWatched];

void Watch(int handle, const char* path) {
  if (handle < 0 || handle >= MaxWatched) return;
  Watched[handle] = IsDataFile(path);
  Stalled[handle] = IsStalled(path);
  ReadsSeen[handle] = 0;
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

int SignalNamed(const char* name) {
  struct Named {
    const char* name;
    int number;
  };
  static constexpr Named signals[] = {
      {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}, {"QUIT", SIGQUIT}, {"USR2", SIGUSR2}};
  for (const Named& named : signals) {
    if (strcmp(named.name, name) == 0) return named.number;
  }
  return 0;
}

// Sends the signal that the variable names, the first time only.
void SignalOnce(const char* variable, bool& sent) {
  const char* name = getenv(variable);
  if (name == nullptr || sent) return;
  sent = true;
  if (const int number = SignalNamed(name)) raise(number);
}

bool SignalSentAtRestore = false;
bool SignalSentAtTakeOver = false;
bool SignalSentAtResume = false;
bool LineInputSet = false;  // line input was turned on again

}  // namespace

// Both ways the program opens a file: by its path, and by its name in a
// folder (how the new copy of a file is made).
int OpenWithFaults(int folder, const char* path, int flags, mode_t mode) {
  using OpenatProc = int (*)(int, const char*, int, ...);
  static const auto realOpenat = reinterpret_cast<OpenatProc>(dlsym(RTLD_NEXT, "openat"));
  const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) != 0;
  if (writes && RefusedAsReadOnly()) return -1;
  if (IsDataFile(path)) {
    FaultNow();
    if (Is("QUENTARO_TEST_DEVICE_ERROR", "EROFS") && writes) {
      errno = EROFS;
      return -1;
    }
  }
  const int handle = realOpenat(folder, path, flags, mode);
  Watch(handle, path);
  return handle;
}

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  va_end(arguments);
  return OpenWithFaults(AT_FDCWD, path, flags, mode);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  va_end(arguments);
  return OpenWithFaults(folder, path, flags, mode);
}

static int FailedReads = 0;  // of the data file, for EIO-ONCE

extern "C" ssize_t read(int handle, void* buffer, size_t count) {
  using ReadProc = ssize_t (*)(int, void*, size_t);
  static const auto realRead = reinterpret_cast<ReadProc>(dlsym(RTLD_NEXT, "read"));
  if (handle >= 0 && handle < MaxWatched && Stalled[handle]) {
    for (;;) pause();  // signal handlers still run, and may end the program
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
  const ssize_t written = realWrite(handle, buffer, count);
  static constexpr char AlternateScreen[] = "\033[?1049h";
  if (LineInputSet &&
      memmem(buffer, count, AlternateScreen, sizeof AlternateScreen - 1) != nullptr) {
    SignalOnce("QUENTARO_TEST_SIGNAL_AT_RESUME", SignalSentAtResume);
  }
  return written;
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  using RenameatProc = int (*)(int, const char*, int, const char*);
  static const auto realRenameat = reinterpret_cast<RenameatProc>(dlsym(RTLD_NEXT, "renameat"));
  if (RefusedAsReadOnly()) return -1;
  return realRenameat(fromFolder, from, toFolder, to);
}

extern "C" int close(int handle) {
  using CloseProc = int (*)(int);
  static const auto realClose = reinterpret_cast<CloseProc>(dlsym(RTLD_NEXT, "close"));
  if (handle >= 0 && handle < MaxWatched) Watched[handle] = Stalled[handle] = false;
  return realClose(handle);
}

extern "C" int tcsetattr(int handle, int when, const struct termios* modes) {
  using TcsetattrProc = int (*)(int, int, const struct termios*);
  static const auto realTcsetattr = reinterpret_cast<TcsetattrProc>(dlsym(RTLD_NEXT, "tcsetattr"));
  const bool lineInput = modes != nullptr && (modes->c_lflag & ICANON) != 0;
  if (lineInput) SignalOnce("QUENTARO_TEST_SIGNAL_AT_RESTORE", SignalSentAtRestore);
  const int result = realTcsetattr(handle, when, modes);
  if (lineInput) {
    LineInputSet = true;
  } else {
    SignalOnce("QUENTARO_TEST_SIGNAL_AT_TAKEOVER", SignalSentAtTakeOver);
  }
  return result;
}

extern "C" char* mkdtemp(char* pattern) {
  using MkdtempProc = char* (*)(char*);
  static const auto realMkdtemp = reinterpret_cast<MkdtempProc>(dlsym(RTLD_NEXT, "mkdtemp"));
  char* made = realMkdtemp(pattern);
  const char* prefix = getenv("QUENTARO_TEST_KILL_AFTER_MKDTEMP");
  if (made != nullptr && prefix != nullptr) {
    const char* base = strrchr(made, '/');
    if (strncmp(base == nullptr ? made : base + 1, prefix, strlen(prefix)) == 0) raise(SIGKILL);
  }
  return made;
}

extern "C" int fsync(int handle) {
  using FsyncProc = int (*)(int);
  static const auto realFsync = reinterpret_cast<FsyncProc>(dlsym(RTLD_NEXT, "fsync"));
  const char* trace = getenv("QUENTARO_TEST_SYNC_TRACE");
  if (trace != nullptr && strcmp(program_invocation_short_name, "quentaro") == 0) {
    using OpenatProc = int (*)(int, const char*, int, ...);
    static const auto realOpenat = reinterpret_cast<OpenatProc>(dlsym(RTLD_NEXT, "openat"));
    const int line = realOpenat(AT_FDCWD, trace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (line >= 0) {
      [[maybe_unused]] const ssize_t written = write(line, "fsync\n", 6);
      close(line);
    }
  }
  return realFsync(handle);
}

extern "C" int unlinkat(int folder, const char* path, int flags) {
  using UnlinkatProc = int (*)(int, const char*, int);
  static const auto realUnlinkat = reinterpret_cast<UnlinkatProc>(dlsym(RTLD_NEXT, "unlinkat"));
  const int result = realUnlinkat(folder, path, flags);
  const char* name = getenv("QUENTARO_TEST_KILL_AFTER_UNLINK");
  if (result == 0 && name != nullptr) {
    const char* base = strrchr(path, '/');
    if (strcmp(base == nullptr ? path : base + 1, name) == 0) raise(SIGKILL);
  }
  return result;
}
