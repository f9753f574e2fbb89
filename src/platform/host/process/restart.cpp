// The restart on the host: the DOS machine the files belong to is an
// emulator or a virtual machine, restarted by a command the user names in
// QUENTARO_RESTART. The command replaces the program, as a restart would,
// and starts as the program did: with the signal dispositions and the mask
// it was given, not the ones the program set for itself.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/process/backend.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host_text.h"
#include "platform/machine.h"
#include "platform/program.h"

namespace quentaro::platform {

namespace {

// The signals as the program found them (signal 0 is unused).
struct SignalState {
  bool recorded = false;
  sigset_t mask;
  struct sigaction actions[NSIG];
};

SignalState StartUpSignals;

bool Settable(int number) {
  return number != SIGKILL && number != SIGSTOP;
}

// Puts the signals as state holds them, with every signal held meanwhile;
// what they were goes to previous.
void PutSignals(const SignalState& state, SignalState& previous) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous.mask);
  for (int number = 1; number < NSIG; ++number) {
    if (Settable(number)) sigaction(number, &state.actions[number], &previous.actions[number]);
  }
  previous.recorded = true;
  sigprocmask(SIG_SETMASK, &state.mask, nullptr);
}

}  // namespace

void RecordStartUpSignals() {
  sigprocmask(SIG_BLOCK, nullptr, &StartUpSignals.mask);
  for (int number = 1; number < NSIG; ++number) {
    if (Settable(number)) sigaction(number, nullptr, &StartUpSignals.actions[number]);
  }
  StartUpSignals.recorded = true;
}

void RunRestartCommand(std::uint16_t) {
  std::vector<std::string> words = RestartCommandWords();
  if (words.empty()) return;

  // The command gets the terminal as the user had it, and nothing of this
  // run's files is left half made: what every end of the program does.
  RestoreTerminal();
  FinishFilesAndNotices();
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  SignalState own{};
  if (StartUpSignals.recorded) PutSignals(StartUpSignals, own);
  execvp(arguments[0], arguments.data());

  const int error = errno;
  if (own.recorded) {
    SignalState ignored{};
    PutSignals(own, ignored);
  }
  std::fprintf(stderr, "quentaro: the restart command %s cannot be started: %s\n",
               EscapeControlBytes(arguments[0]).c_str(), std::strerror(error));
  Halt(1);
}

}  // namespace quentaro::platform
