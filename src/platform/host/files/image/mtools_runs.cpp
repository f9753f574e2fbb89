// Starting mtools: posix_spawn of "mtools -c SUBCOMMAND ...", found along
// PATH once, with MTOOLS_SKIP_CHECK=1, MTOOLSRC=/dev/null and LC_ALL=C in
// place of the user's mtools settings and locale. The children's output is
// read from one pipe each, all of them polled together, so that runs started
// side by side never block on a full pipe. A gated run reads its
// configuration from a pipe instead (MTOOLSRC=/dev/fd/9), which holds it
// back until the pipe is written.
#include "platform/host/files/image/mtools_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/files/file_internals.h"

extern char** environ;

namespace quentaro::platform {

namespace {

std::uint32_t ProcessCount = 0;

const std::string& MtoolsProgram();

void Trace(const MtoolsRun& run) {
  const char* traceFile = std::getenv("QUENTARO_MTOOLS_TRACE");
  if (traceFile == nullptr || *traceFile == '\0') return;
  std::string line = "mtools -c";
  for (const std::string& argument : run.arguments) line += " " + argument;
  line += '\n';
  const int fd = open(traceFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, line.data(), line.size()) < 0) {
    // A trace that cannot be written changes nothing of the run.
  }
  close(fd);
}

// The child's environment: the program's own without any of the user's
// mtools settings (MTOOLSRC and every MTOOLS_ variable: some change what
// its listings look like, or the names it writes), with the two settings of
// its own and the C locale in front (the first of a name wins for getenv).
// In the C locale mtools shows every character of a name as one byte (one
// it cannot show as "_"), so the columns of its listings stay where the
// parsers look, whatever the user's locale; its messages are the
// untranslated ones; and it starts without setting up a character set
// conversion, which costs more than half a millisecond per process in a
// UTF-8 locale.
std::vector<char*> ChildEnvironment(char* configuration) {
  static char skipCheck[] = "MTOOLS_SKIP_CHECK=1";
  static char cLocale[] = "LC_ALL=C";
  std::vector<char*> environment = {skipCheck, configuration, cLocale};
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "MTOOLS", 6) == 0) continue;
    if (std::strncmp(*entry, "LC_ALL=", 7) == 0) continue;
    environment.push_back(*entry);
  }
  environment.push_back(nullptr);
  return environment;
}

// Where a gated run finds the read end of its configuration pipe.
constexpr int GateDescriptor = 9;

constexpr int DefaultTimeLimitSeconds = 30;

long long SteadyMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// QUENTARO_MTOOLS_TIMEOUT in whole seconds (1 to a day); the default otherwise.
long long TimeLimitMilliseconds() {
  const char* text = std::getenv("QUENTARO_MTOOLS_TIMEOUT");
  if (text != nullptr && *text >= '0' && *text <= '9') {
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    if (*end == '\0' && seconds >= 1 && seconds <= 86400) return seconds * 1000LL;
  }
  return DefaultTimeLimitSeconds * 1000LL;
}

// Starts run; a gated one gets its configuration from a pipe whose write
// end run.gate keeps.
void Start(MtoolsRun& run, bool gated = false) {
  run.output.clear();
  run.status = -1;
  run.pid = -1;
  run.gate = -1;
  run.timedOut = false;
  int gate[2] = {-1, -1};
  if (gated && pipe2(gate, O_CLOEXEC) != 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    if (gated) {
      close(gate[0]);
      close(gate[1]);
    }
    return;
  }
  std::vector<std::string> words = {"mtools", "-c"};
  words.insert(words.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  static char noConfig[] = "MTOOLSRC=/dev/null";
  static char gateConfig[] = "MTOOLSRC=/dev/fd/9";
  static_assert(GateDescriptor == 9);
  std::vector<char*> environment = ChildEnvironment(gated ? gateConfig : noConfig);
  ++ProcessCount;
  Trace(run);
  // The child: no input, output into the pipe, every signal at its default
  // and none blocked (the program ignores some and blocks others), and a
  // process group of its own, so that a Ctrl+C at the terminal, which ends
  // the program, never stops mtools in the middle of writing the image
  // (mtools catches SIGINT, SIGTERM and SIGHUP and stops where it is, with
  // a directory entry written whose clusters it never allocated).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  if (gated) {
    // A descriptor of its own first: dup2 onto itself would keep close-on-exec.
    int readEnd = gate[0];
    if (readEnd == GateDescriptor) {
      readEnd = fcntl(gate[0], F_DUPFD_CLOEXEC, GateDescriptor + 1);
      close(gate[0]);
      gate[0] = readEnd;
    }
    posix_spawn_file_actions_adddup2(&actions, readEnd, GateDescriptor);
  }
  // The run locks go along: copies without close-on-exec, held only across
  // the start, above every descriptor the child is given. A lock then ends
  // only when the last child that holds it has ended, also when this
  // program was killed before its children: a next run waits for them
  // instead of writing the image beside them. (They are not killed with the
  // program: a write of mtools cut short by a kill can leave the file
  // system inconsistent.)
  std::vector<int> inherited;
  for (const int lock : RunLockHandles()) {
    const int copy = fcntl(lock, F_DUPFD, GateDescriptor + 1);
    if (copy >= 0) inherited.push_back(copy);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, MtoolsProgram().c_str(), &actions, &attributes, argv.data(),
                                  environment.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  for (const int copy : inherited) close(copy);
  close(fds[1]);
  if (gated) close(gate[0]);
  if (started != 0) {
    close(fds[0]);
    if (gated) close(gate[1]);
    return;
  }
  // A child that this program no longer watches (it was killed) still
  // ends: one that spins, as mtools does on some write errors, at a CPU
  // time of twice the time limit (never before the limit itself).
  const rlim_t seconds = static_cast<rlim_t>(TimeLimitMilliseconds() / 1000 * 2);
  const struct rlimit processor = {seconds, seconds + 1};
  const struct rlimit noCore = {0, 0};
  prlimit(pid, RLIMIT_CPU, &processor, nullptr);
  prlimit(pid, RLIMIT_CORE, &noCore, nullptr);
  run.pid = pid;
  run.outputPipe = fds[0];
  run.gate = gated ? gate[1] : -1;
}

// Reads the runs' output until each has ended, and takes their statuses. A
// run past the time limit is killed with its process group. A run still
// waiting for its configuration is let go unconfigured first: it would wait
// for ever for a pipe that only this program can write. Where the host can
// tell the end of a process apart (pidfd), a child that closed its output
// but goes on is waited for with the same limit. Once the killed have had a
// second to end, what still holds their output (a process that left their
// group) is no longer waited for.
void Collect(std::vector<MtoolsRun*>& runs) {
  long long deadline = SteadyMilliseconds() + TimeLimitMilliseconds();
  std::vector<int> ends(runs.size(), -1);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    MtoolsRun& run = *runs[i];
    if (run.gate >= 0) close(run.gate);
    run.gate = -1;
    if (run.pid >= 0) ends[i] = pidfd_open(run.pid, 0);
  }
  bool killed = false;
  for (;;) {
    std::vector<pollfd> watched;
    std::vector<std::size_t> owners;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const int fd = runs[i]->outputPipe >= 0 ? runs[i]->outputPipe : ends[i];
      if (fd < 0) continue;
      watched.push_back({fd, POLLIN, 0});
      owners.push_back(i);
    }
    if (watched.empty()) break;
    const long long left = std::max(0LL, deadline - SteadyMilliseconds());
    const int ready = poll(watched.data(), watched.size(), static_cast<int>(left));
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0 && killed) break;
    if (ready == 0) {
      for (const std::size_t i : owners) {
        kill(-runs[i]->pid, SIGKILL);
        kill(runs[i]->pid, SIGKILL);
        runs[i]->timedOut = true;
      }
      killed = true;
      deadline = SteadyMilliseconds() + 1000;
      continue;
    }
    for (std::size_t k = 0; k < watched.size(); ++k) {
      if (watched[k].revents == 0) continue;
      MtoolsRun& run = *runs[owners[k]];
      if (watched[k].fd != run.outputPipe) {
        close(ends[owners[k]]);  // the process has ended
        ends[owners[k]] = -1;
        continue;
      }
      char buffer[8192];
      const ssize_t n = read(run.outputPipe, buffer, sizeof buffer);
      if (n > 0) {
        run.output.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(run.outputPipe);
        run.outputPipe = -1;
      }
    }
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    MtoolsRun& run = *runs[i];
    if (ends[i] >= 0) close(ends[i]);
    if (run.outputPipe >= 0) close(run.outputPipe);
    run.outputPipe = -1;
    if (run.pid < 0) continue;
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(run.pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // Killed by a signal is no success, whatever it had done.
    run.status = waited == run.pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.pid = -1;
  }
}

// The full path of mtools along PATH, looked up again only when PATH
// changes; "" when there is none.
const std::string& MtoolsProgram() {
  static bool searched = false;
  static std::string searchedPath;
  static std::string program;
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  if (searched && list == searchedPath) return program;
  searched = true;
  searchedPath = list;
  program = ProgramAlongPath("mtools", list);
  return program;
}

}  // namespace

bool MtoolsInstalled() {
  return !MtoolsProgram().empty();
}

std::vector<std::string> ImageArguments(const std::string& imagePath, std::uint64_t offset) {
  std::string image = imagePath;
  if (offset != 0) image += "@@" + std::to_string(offset);
  return {"-i", image};
}

bool RunMtools(std::vector<MtoolsRun>& runs) {
  std::vector<MtoolsRun*> started;
  for (MtoolsRun& run : runs) {
    Start(run);
    started.push_back(&run);
  }
  Collect(started);
  bool allGood = true;
  for (const MtoolsRun& run : runs) allGood = allGood && run.status == 0;
  return allGood;
}

bool RunMtools(MtoolsRun& run) {
  std::vector<MtoolsRun*> one = {&run};
  Start(run);
  Collect(one);
  return run.status == 0;
}

bool GatedDriveCanName(const std::string& imagePath) {
  return imagePath.find_first_of("\"\\\n") == std::string::npos;
}

std::string GatedDrivePath(const std::vector<std::string>& components) {
  std::string path = "q:/";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) path += '/';
    path += components[i];
  }
  return path;
}

bool StartGatedMtools(MtoolsRun& run) {
  Start(run, true);
  return run.pid >= 0;
}

bool ReleaseGatedMtools(MtoolsRun& run, const std::string& imagePath, std::uint64_t offset) {
  if (run.gate >= 0) {
    std::string configuration = "drive q: file=\"" + imagePath + "\"";
    if (offset != 0) configuration += " offset=" + std::to_string(offset);
    configuration += '\n';
    // Far less than a pipe holds: written whole at once, never waited for.
    // A child that has ended already (killed from outside) makes the write
    // fail with SIGPIPE, which would end the program: it is held, and taken
    // back if it came.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipeSignal, &previous);
    if (write(run.gate, configuration.data(), configuration.size()) < 0 && errno == EPIPE) {
      const timespec now = {0, 0};
      sigtimedwait(&pipeSignal, nullptr, &now);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    close(run.gate);
    run.gate = -1;
  }
  std::vector<MtoolsRun*> one = {&run};
  Collect(one);
  return run.status == 0;
}

void CancelGatedMtools(MtoolsRun& run) {
  if (run.gate >= 0) close(run.gate);
  run.gate = -1;
  std::vector<MtoolsRun*> one = {&run};
  Collect(one);
}

int DeviceErrorOf(const std::vector<MtoolsRun>& runs) {
  for (const MtoolsRun& run : runs) {
    if (run.timedOut) return DriveNotReady;
  }
  return GeneralFailure;
}

int DeviceErrorOf(const MtoolsRun& run) {
  return run.timedOut ? DriveNotReady : GeneralFailure;
}

std::uint32_t MtoolsProcessCount() {
  return ProcessCount;
}

}  // namespace quentaro::platform
