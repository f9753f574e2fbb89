// Run-time errors of the host: a division fault (200), a stack overflow
// (202), memory exhaustion (203) and a bad memory access (204) end the
// program through the exit chain, with the address of the code where they
// happened, relative to the program's load address, as the error location.
//
// The fault handlers run on a stack of their own (a stack overflow leaves
// none) and then run the whole exit chain from there: the chain shows the
// fatal-error box and gives the terminal back. A second fault while that
// runs ends the program at once with the platform's own one-line report.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <new>

#include "platform/host/files/file_internals.h"
#include "platform/host/terminal/terminal.h"
#include "platform/program.h"

// Provided by the GNU linkers: the first byte of the program's image.
extern "C" char __executable_start;

namespace quentaro::platform {

namespace {

constexpr std::uint16_t DivisionByZero = 200;
constexpr std::uint16_t StackOverflow = 202;
constexpr std::uint16_t HeapOverflow = 203;
constexpr std::uint16_t InvalidPointer = 204;

constexpr int FaultSignals[] = {SIGFPE, SIGSEGV, SIGBUS, SIGILL};

// Room for the exit chain, which draws a box and waits for a key.
alignas(16) char FaultStack[512 * 1024];

volatile sig_atomic_t Reporting = 0;

// The main stack's lowest and highest address; a fault a little below or
// inside it is the stack running out.
std::uintptr_t StackLow = 0;
std::uintptr_t StackHigh = 0;
constexpr std::uintptr_t StackGuardSlack = 1024 * 1024;

// The main stack reaches down from a little above the caller's frame by its
// size limit. Working that out from the limit is cheap; asking the thread
// library reads and parses the process's whole memory map, which costs more
// than the rest of a command-line run's start-up, so it is left for a stack
// without a limit.
void FindMainStack() {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < here) {
    StackHigh = here;
    StackLow = here - static_cast<std::uintptr_t>(limit.rlim_cur);
    return;
  }
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* address = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
    StackLow = reinterpret_cast<std::uintptr_t>(address);
    StackHigh = StackLow + size;
  }
  pthread_attr_destroy(&attributes);
}

bool OnMainStack(std::uintptr_t address) {
  if (StackHigh == 0) return false;
  const std::uintptr_t low = StackLow > StackGuardSlack ? StackLow - StackGuardSlack : 0;
  return address >= low && address < StackHigh;
}

std::uintptr_t FaultingInstruction(void* context) {
  const auto* machine = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.pc);
#else
  (void)machine;
  return 0;
#endif
}

void SplitLocation(std::uintptr_t address, std::uint16_t& segment, std::uint16_t& offset) {
  const std::uintptr_t relative = address - reinterpret_cast<std::uintptr_t>(&__executable_start);
  segment = static_cast<std::uint16_t>((relative >> 16) & 0xFFFF);
  offset = static_cast<std::uint16_t>(relative & 0xFFFF);
}

void WriteHex(char* at, std::uint16_t value) {
  for (int i = 3; i >= 0; --i) {
    at[i] = "0123456789ABCDEF"[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
}

// Async-signal-safe: "Runtime error 204 at 0012:03AF.", the terminal given
// back, unfinished copies removed, and the end.
[[noreturn]] void EndAtOnce(std::uint16_t code, std::uint16_t segment, std::uint16_t offset) {
  RestoreTerminalFromSignal();
  DiscardPendingReplacementsFromSignal();
  char line[] = "Runtime error 000 at 0000:0000.\n";
  line[14] = static_cast<char>('0' + code / 100 % 10);
  line[15] = static_cast<char>('0' + code / 10 % 10);
  line[16] = static_cast<char>('0' + code % 10);
  WriteHex(line + 21, segment);
  WriteHex(line + 26, offset);
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
  _exit(code & 0xFF);
}

void OnFault(int number, siginfo_t* info, void* context) {
  if (info->si_code <= 0) {
    // Sent by someone (kill), not a fault of the program: it ends the
    // program as that signal does, with the terminal given back.
    RestoreTerminalFromSignal();
    DiscardPendingReplacementsFromSignal();
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
  std::uint16_t code = InvalidPointer;
  if (number == SIGFPE) code = DivisionByZero;
  if (number == SIGSEGV && OnMainStack(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
    code = StackOverflow;
  }
  std::uint16_t segment = 0, offset = 0;
  SplitLocation(FaultingInstruction(context), segment, offset);
  if (Reporting != 0) EndAtOnce(code, segment, offset);
  Reporting = 1;
  // A fault while the exit chain runs must reach this handler again.
  sigset_t faults;
  sigemptyset(&faults);
  for (const int signal : FaultSignals) sigaddset(&faults, signal);
  sigprocmask(SIG_UNBLOCK, &faults, nullptr);
  RunError(code, segment, offset);
}

void OnMemoryExhausted() {
  std::uint16_t segment = 0, offset = 0;
  SplitLocation(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), segment, offset);
  RunError(HeapOverflow, segment, offset);
}

bool IsDefaultAction(int number) {
  struct sigaction current {};
  return sigaction(number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_DFL;
}

}  // namespace

void InstallRunTimeErrorHandlers() {
  std::set_new_handler(OnMemoryExhausted);
  FindMainStack();
  stack_t stack{};
  stack.ss_sp = FaultStack;
  stack.ss_size = sizeof FaultStack;
  sigaltstack(&stack, nullptr);
  // A handler someone else installed (a sanitizer's) is left in place.
  for (const int number : FaultSignals) {
    if (!IsDefaultAction(number)) continue;
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
  }
}

}  // namespace quentaro::platform
