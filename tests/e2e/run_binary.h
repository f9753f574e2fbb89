// Runs the real program in a child process with a chosen environment and
// working directory, and collects what it printed and its exit status.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quentaro::e2e {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal; -1 when killed at the time limit
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string workingDirectory;
  std::map<std::string, std::string> environment;  // added to a minimal base
  std::vector<std::string> unset;                  // removed from the base
  std::string standardInput;                       // fed to the child's stdin
  int timeLimitSeconds = 120;                      // then the child is killed (status -1)
  int user = -1;  // >= 0: the child runs as that user and group (the tests run as root)
};

inline long long SteadyMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Removes a test's folder and all below it, read-only folders included.
inline void RemoveFolderTree(const std::string& root) {
  std::error_code ignored;
  for (auto& entry : std::filesystem::recursive_directory_iterator(root, ignored)) {
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      chmod(entry.path().c_str(), 0755);
    }
  }
  std::filesystem::remove_all(root, ignored);
}

// Reads both outputs until they close or the deadline (a steady-clock time
// in milliseconds) passes.
inline std::string DrainAll(int outFd, int errFd, std::string& err, long long deadline) {
  std::string out;
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    const long long left = deadline - SteadyMilliseconds();
    if (left <= 0 || poll(fds, 2, static_cast<int>(left)) <= 0) break;
    for (pollfd& p : fds) {
      if (p.fd < 0 || (p.revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      const ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(p.fd);
        p.fd = -1;
        --open;
      } else {
        (p.fd == outFd ? out : err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  return out;
}

// Starts the program with its standard input, output and error on the
// given descriptors (closed in the caller by the caller).
inline pid_t StartProgram(const std::vector<std::string>& arguments, const RunOptions& options,
                          int inFd, int outFd, int errFd) {
  std::map<std::string, std::string> environment = {
      {"PATH", "/usr/bin:/bin"}, {"HOME", "/tmp"}, {"LANG", "C.UTF-8"}};
  if (const char* asan = getenv("ASAN_OPTIONS")) environment["ASAN_OPTIONS"] = asan;
  for (const auto& [name, value] : options.environment) environment[name] = value;
  for (const std::string& name : options.unset) environment.erase(name);
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string binary = QUENTARO_BINARY;
  argv.push_back(binary.data());
  std::vector<std::string> args = arguments;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // Only as 0, 1 and 2: a copy kept elsewhere would reach what the program
    // starts (a restart command, a machine it detaches), and the test would
    // wait for that to close its outputs.
    for (const int fd : {inFd, outFd, errFd}) {
      if (fd > 2) close(fd);
    }
    // The signals a test runner may block or ignore are the program's own.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
    if (options.user >= 0) {
      const gid_t group = static_cast<gid_t>(options.user);
      if (setgroups(1, &group) != 0 || setgid(group) != 0 ||
          setuid(static_cast<uid_t>(options.user)) != 0) {
        _exit(121);
      }
    }
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
      _exit(120);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

// Exit status, or 128 + signal; -1 when the child had to be killed at the
// deadline.
inline int WaitForProgram(pid_t child, long long deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) return -1;
    if (SteadyMilliseconds() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    usleep(2000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline RunResult RunProgram(const std::vector<std::string>& arguments, const RunOptions& options) {
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
  for (int fd : {inPipe[1], outPipe[0], errPipe[0]}) fcntl(fd, F_SETFD, FD_CLOEXEC);
  const long long deadline = SteadyMilliseconds() + 1000LL * options.timeLimitSeconds;
  const pid_t child = StartProgram(arguments, options, inPipe[0], outPipe[1], errPipe[1]);
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (!options.standardInput.empty()) {
    [[maybe_unused]] ssize_t n =
        write(inPipe[1], options.standardInput.data(), options.standardInput.size());
  }
  close(inPipe[1]);
  RunResult result;
  result.out = DrainAll(outPipe[0], errPipe[0], result.err, deadline);
  result.status = WaitForProgram(child, deadline);
  return result;
}

}  // namespace quentaro::e2e
