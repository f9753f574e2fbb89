// Signals around the terminal. The handlers never draw: a fatal signal
// gives the terminal back and ends the program as it would have ended; a
// stop gives it back first and leaves the setting up again to the waiting
// loop; a resize, SIGINT or a hang-up of the terminal in use only leaves a
// request.
#include <signal.h>

#include <cerrno>
#include <csignal>

#include "platform/host/files/file_internals.h"
#include "platform/host/terminal/terminal.h"

namespace quentaro::platform {

namespace {

volatile sig_atomic_t ResizeRequested = 0;
volatile sig_atomic_t ResumeRequested = 0;
volatile sig_atomic_t BreakRequested = 0;
volatile sig_atomic_t HangUpRequested = 0;
// The program's normal end is under way: its status is decided and its
// files are written.
volatile sig_atomic_t Ending = 0;

// Signals whose default action ends the process (the real-time signals
// too, below). SIGXFSZ is left out: the file layer ignores it, so that a full
// file answers an error instead. SIGINT is one of them until the terminal is
// taken over (the command-line mode); then it asks for a Ctrl+Break.
// SIGHUP has a handler of its own (OnHangUp).
constexpr int FatalSignals[] = {SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                                SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// A stack of its own, so that a stack overflow still reaches the handler.
alignas(16) char SignalStack[64 * 1024];

// The signals a faulting instruction raises itself: a handler that returned
// would only meet the fault again.
bool IsFault(int number) {
  return number == SIGILL || number == SIGTRAP || number == SIGABRT || number == SIGBUS ||
         number == SIGFPE || number == SIGSEGV || number == SIGSYS;
}

// During the normal end a signal from outside changes nothing: the program
// is ending anyway, and the status it ends with is the run's own.
bool LetGoAtTheEnd(int number) {
  return Ending != 0 && !IsFault(number);
}

// Every handler runs with all signals blocked, so a second signal (a second
// SIGTERM from a process-group kill, say) cannot cut the clean-up short.
void OnFatalSignal(int number) {
  if (LetGoAtTheEnd(number)) return;
  RestoreTerminalFromSignal();
  DiscardPendingReplacementsFromSignal();
  // The default action, pending now, acts once this signal alone is let in;
  // the others stay blocked until the end.
  signal(number, SIG_DFL);
  raise(number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// The terminal of an interactive run has gone: the waiting loop takes it
// as lost, and the run ends as Esc ends it, through the exit chain. Without
// the terminal taken over (the command-line mode) a hang-up ends the
// program as the other fatal signals do.
void OnHangUp(int number) {
  if (LetGoAtTheEnd(number)) return;
  if (TerminalInUseFromSignal()) {
    HangUpRequested = 1;
    return;
  }
  OnFatalSignal(number);
}

void OnStop(int) {
  const int savedErrno = errno;
  RestoreTerminalFromSignal();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Continued: the loop sets the terminal up again.
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  ResumeRequested = 1;
  errno = savedErrno;
}

void OnContinue(int) {
  ResumeRequested = 1;
}
void OnResize(int) {
  ResizeRequested = 1;
}
void OnInterrupt(int number) {
  if (LetGoAtTheEnd(number)) return;
  if (!TerminalTakenOver()) return OnFatalSignal(number);
  BreakRequested = 1;
}

bool IsDefault(int number) {
  struct sigaction current {};
  return sigaction(number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_DFL;
}

// No SA_RESTART: a signal wakes the waiting loop, which looks at the requests.
struct sigaction ActionFor(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  if (handler == OnFatalSignal || handler == OnInterrupt || handler == OnHangUp) {
    sigfillset(&action.sa_mask);
  }
  return action;
}

void Catch(int number, void (*handler)(int), int flags = 0) {
  const struct sigaction action = ActionFor(handler, flags);
  sigaction(number, &action, nullptr);
}

// Catch where the action is the default: one call sets the handler and
// reads the action it replaced, and a second puts that back in the rare
// case it was not the default (half the calls of asking first, for the
// seventy-odd signals that end a program). The caller holds every signal,
// so none can arrive between the two.
void CatchWhereDefault(int number, void (*handler)(int), int flags) {
  const struct sigaction action = ActionFor(handler, flags);
  struct sigaction previous {};
  if (sigaction(number, &action, &previous) != 0) return;
  if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) {
    sigaction(number, &previous, nullptr);
  }
}

void EnsureSignalStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
  stack_t stack{};
  stack.ss_sp = SignalStack;
  stack.ss_size = sizeof SignalStack;
  sigaltstack(&stack, nullptr);
}

bool Take(volatile sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

}  // namespace

void InstallFatalSignalHandlers() {
  EnsureSignalStack();
  // A signal someone else handles or ignores (a run-time error handler, a
  // sanitizer, nohup) is left alone: that path ends through the exit chain,
  // which gives the terminal back too.
  sigset_t all, held;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &held);
  for (const int number : FatalSignals) CatchWhereDefault(number, OnFatalSignal, SA_ONSTACK);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
    CatchWhereDefault(number, OnFatalSignal, SA_ONSTACK);
  }
  CatchWhereDefault(SIGHUP, OnHangUp, SA_ONSTACK);
  sigprocmask(SIG_SETMASK, &held, nullptr);
}

void InstallTerminalSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Catch(SIGWINCH, OnResize);
  Catch(SIGCONT, OnContinue);
  if (IsDefault(SIGTSTP)) Catch(SIGTSTP, OnStop);
}

void CatchInterruptSignal() {
  // Ignored from the start (a job a script sent to the background), it
  // stays ignored.
  struct sigaction current {};
  if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  Catch(SIGINT, OnInterrupt);
}

void BeginNormalEnd() {
  Ending = 1;
}

bool TakeResizeRequest() {
  return Take(ResizeRequested);
}
bool TakeResumeRequest() {
  return Take(ResumeRequested);
}
bool TakeBreakRequest() {
  return Take(BreakRequested);
}
bool TakeHangUpRequest() {
  return Take(HangUpRequested);
}

sigset_t HoldRequestSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int number : {SIGWINCH, SIGCONT, SIGINT, SIGHUP}) sigaddset(&held, number);
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &held, &previous);
  return previous;
}

}  // namespace quentaro::platform
