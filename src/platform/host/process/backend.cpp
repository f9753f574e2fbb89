// Fills the platform's service slots with the host terminal. Answers to the
// display questions come from the terminal's description; everything that
// shows or waits goes to the terminal, which is taken over at its first use.
#include "platform/host/process/backend.h"

#include <cstdlib>

#include "platform/bios_keyboard.h"
#include "platform/host/terminal/terminal.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "platform/video.h"

namespace quentaro::platform {

namespace {

constexpr std::uint8_t ColourTextMode = 3;
constexpr std::uint8_t MonochromeTextMode = 7;

std::uint8_t HostGetVideoMode(std::uint8_t& columns) {
  columns = 80;
  return MonochromeTerminal() ? MonochromeTextMode : ColourTextMode;
}

// An EGA in colour or monochrome mode, with the 25 rows the terminal shows.
bool HostGetEgaInfo(std::uint8_t& modeIndicator) {
  modeIndicator = MonochromeTerminal() ? 1 : 0;
  return true;
}

std::uint8_t HostGetRowsMinusOne() {
  return 24;
}

// Ctrl+Break reaches the handler from the waiting loop; SIGINT, which raw
// mode no longer sends for Ctrl+C, cannot end the program either.
void HostInstallBreakHandler(void (*handler)()) {
  SetBreakHandler(handler);
  CatchInterruptSignal();
}

// Without a console speaker the whole pattern is one ring of the bell.
void HostBeginSoundPattern() {
  if (!OnLinuxConsole()) RingTerminalBell();
}

// The platform's last procedure at every normal end: the terminal is given
// back, and a signal arriving now leaves the run's status as it is.
void EndProgram() {
  BeginNormalEnd();
  RestoreTerminal();
}

}  // namespace

void InstallHostBackend() {
  static bool installed = false;
  if (installed) return;
  installed = true;

  Video.GetVideoMode = HostGetVideoMode;
  Video.GetEgaInfo = HostGetEgaInfo;
  Video.GetRowsMinusOne = HostGetRowsMinusOne;
  // The cursor services keep their defaults: CursorState is what the
  // terminal shows when the screen is presented.

  Keyboard.ReadKeyWord = ReadTerminalKey;
  Keyboard.KeyWaiting = TerminalKeyWaiting;

  Machine.SpeakerOn = ConsoleSpeakerOn;
  Machine.SpeakerOff = ConsoleSpeakerOff;
  Machine.Delay = WaitMilliseconds;
  Machine.InstallBreakHandler = HostInstallBreakHandler;
  Machine.BeginSoundPattern = HostBeginSoundPattern;
  Machine.WarmRestart = RunRestartCommand;
  SetTerminalTitle = SetHostTerminalTitle;

  KeepDescriptorForTakeOver();  // before any module opens a file
  NormalEndBegins = BeginNormalEnd;
  AtPlatformExit(EndProgram);
  std::atexit(EndProgram);        // a plain exit() or a return from main, too
  InstallRunTimeErrorHandlers();  // before the fatal signals, which leave them alone
  InstallFatalSignalHandlers();
}

void GiveTerminalBack() {
  RestoreTerminal();
}

}  // namespace quentaro::platform
