#include "platform/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"

namespace quentaro::platform {

ExitProcedure ExitProc = nullptr;
std::uint16_t ExitCode = 0;
bool ErrorAddressSet = false;
std::uint16_t ErrorSegment = 0;
std::uint16_t ErrorOffset = 0;

namespace {

constexpr int MaxPlatformExitProcedures = 8;
void (*PlatformExitProcedures[MaxPlatformExitProcedures])() = {};
int PlatformExitCount = 0;
bool Halting = false;
std::vector<std::string> ClosingNotices;

void NothingToPrepare() {}

[[noreturn]] void FinishProgram() {
  // The platform's own pieces go last, newest first: the terminal backend
  // restores the screen after every module hook has drawn its last.
  for (int i = PlatformExitCount - 1; i >= 0; --i) PlatformExitProcedures[i]();
  FinishFilesAndNotices();
  if (ErrorAddressSet) {
    std::fprintf(stderr, "Runtime error %u at %04X:%04X.\n", static_cast<unsigned>(ExitCode),
                 static_cast<unsigned>(ErrorSegment), static_cast<unsigned>(ErrorOffset));
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(ExitCode & 0xFF);
}

}  // namespace

void (*NormalEndBegins)() = NothingToPrepare;

void Halt(std::uint16_t code) {
  if (Halting) {
    // A hook that ends the program again: the remaining hooks still run,
    // but with the code of the first end.
    FinishProgram();
  }
  Halting = true;
  ExitCode = code;
  // After a run-time error the fatal-error box still waits for a key.
  if (!ErrorAddressSet) NormalEndBegins();
  while (ExitProc != nullptr) {
    ExitProcedure hook = ExitProc;
    ExitProc = nullptr;
    hook();
  }
  FinishProgram();
}

void RunError(std::uint16_t code, std::uint16_t segment, std::uint16_t offset) {
  ErrorAddressSet = true;
  ErrorSegment = segment;
  ErrorOffset = offset;
  Halt(code);
}

void AtPlatformExit(void (*procedure)()) {
  if (procedure != nullptr && PlatformExitCount < MaxPlatformExitProcedures) {
    PlatformExitProcedures[PlatformExitCount++] = procedure;
  }
}

void AddClosingNotice(std::string_view line) {
  ClosingNotices.emplace_back(line);
}

void FinishFilesAndNotices() {
  DiscardPendingReplacements();
  for (const std::string& notice : ClosingNotices) std::fputs(notice.c_str(), stderr);
  ClosingNotices.clear();
}

bool HasTerminal() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

bool (*BoxesOnScreen)() = HasTerminal;

namespace {
void NoTitle(std::string_view) {}
}  // namespace

void (*SetTerminalTitle)(std::string_view title) = NoTitle;

}  // namespace quentaro::platform
