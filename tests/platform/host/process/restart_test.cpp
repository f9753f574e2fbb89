// The restart command replaces the program: run in a child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/process/backend.h"
#include "platform/host/terminal/terminal.h"
#include "platform/machine.h"
#include "platform/program.h"

namespace quentaro::platform {
namespace {

struct ChildResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// prepare runs in the child first: the state the restart starts from.
ChildResult RestartInChild(const char* command, void (*prepare)() = nullptr) {
  int pipeEnds[2];
  EXPECT_EQ(pipe(pipeEnds), 0);
  // Whatever the test binary has buffered would otherwise be written twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    // Notices that earlier tests in this process queued for the end of the
    // run belong to them, not to this child's output: drop them unseen.
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, 2);
    close(nowhere);
    FinishFilesAndNotices();
    std::fflush(stderr);
    dup2(pipeEnds[1], 1);
    dup2(pipeEnds[1], 2);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (prepare != nullptr) prepare();
    if (command == nullptr) {
      unsetenv("QUENTARO_RESTART");
    } else {
      setenv("QUENTARO_RESTART", command, 1);
    }
    RunRestartCommand(0x1234);
    _exit(42);  // no command: the restart returned
  }
  close(pipeEnds[1]);
  ChildResult result;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TEST(RestartCommandTest, WordsSplitOnBlanksAndRunWithoutAShell) {
  // A shell would expand the variable and the glob; the command sees them as typed.
  const ChildResult run = RestartInChild("  echo\tone  $HOME  *  ");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "one $HOME *\n");
}

TEST(RestartCommandTest, ACommandThatCannotStartEndsWithStatusOne) {
  const ChildResult run = RestartInChild("/nonexistent/restart-vm --now");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("/nonexistent/restart-vm"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("cannot be started"), std::string::npos) << run.output;
}

TEST(RestartCommandTest, NoCommandMeansNoRestart) {
  EXPECT_EQ(RestartInChild(nullptr).status, 42);
  EXPECT_EQ(RestartInChild(" \t ").status, 42);
}

TEST(RestartCommandTest, WordsOfTheCommandAndBlanksAsNone) {
  struct Case {
    const char* command;  // nullptr: unset
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {nullptr, {}},
      {"", {}},
      {" ", {}},
      {" \t \t", {}},
      {"vm", {"vm"}},
      {"\tvm  --reset\tnow ", {"vm", "--reset", "now"}},
      {"'a b' \"c\"", {"'a", "b'", "\"c\""}},  // no quoting
  };
  for (const Case& c : cases) {
    if (c.command == nullptr) {
      unsetenv("QUENTARO_RESTART");
    } else {
      setenv("QUENTARO_RESTART", c.command, 1);
    }
    EXPECT_EQ(RestartCommandWords(), c.words) << (c.command == nullptr ? "(unset)" : c.command);
  }
  unsetenv("QUENTARO_RESTART");
}

// The program starts with SIGUSR1 ignored and SIGUSR2 blocked (a job a
// script started so), then sets its own: SIGXFSZ ignored for its writes,
// handlers, other signals blocked.
void StartLikeAJobThenChangeTheSignals() {
  sigset_t mask;
  sigemptyset(&mask);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
  signal(SIGUSR1, SIG_IGN);
  sigaddset(&mask, SIGUSR2);
  sigprocmask(SIG_SETMASK, &mask, nullptr);

  RecordStartUpSignals();
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGUSR1, [](int) {});
  signal(SIGTERM, [](int) {});
  sigemptyset(&mask);
  sigaddset(&mask, SIGHUP);
  sigaddset(&mask, SIGWINCH);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
}

std::string SignalLine(const char* name, int number) {
  char line[64];
  std::snprintf(line, sizeof line, "%s:\t%016llx\n", name, 1ULL << (number - 1));
  return line;
}

TEST(RestartCommandTest, TheCommandStartsWithTheSignalsTheProgramStartedWith) {
  // grep reads its own state: what the command was given.
  const ChildResult run =
      RestartInChild("grep -E ^Sig(Blk|Ign): /proc/self/status", StartLikeAJobThenChangeTheSignals);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, SignalLine("SigBlk", SIGUSR2) + SignalLine("SigIgn", SIGUSR1));
}

}  // namespace
}  // namespace quentaro::platform
