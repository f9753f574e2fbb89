// Machine services: software interrupts, the speaker, delays, Ctrl+Break.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quentaro::platform {

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, flags = 0;
};

struct MachineServices {
  // A software interrupt (21h DOS, 2Fh multiplex, 15h system services).
  // On the host no multitasker answers: DOS 2B01h returns AL = FFh, the
  // multiplex 1600h returns AL = 00h, and DFh/09h returns AL = 0 only when
  // QUENTARO_RESTART names a restart command (see RestartCommandWords).
  void (*Interrupt)(std::uint8_t number, Registers& registers);
  void (*SpeakerOn)(std::uint16_t frequency);
  void (*SpeakerOff)();
  // Waits; the screen is shown first.
  void (*Delay)(std::uint16_t milliseconds);
  // Installs the handler of the BIOS Ctrl+Break interrupt for the whole run;
  // the platform puts the previous one back at the end.
  void (*InstallBreakHandler)(void (*handler)());
  // Called once before each sound pattern, so that a host without a speaker
  // can give one signal (the terminal bell) for the whole pattern.
  void (*BeginSoundPattern)();
  // Restarts the machine: bootFlag goes to the BIOS warm-boot flag
  // (0040:0072; 1234h skips the memory test), then control passes to the
  // restart entry. On the host it gives the terminal back and replaces the
  // program with the QUENTARO_RESTART command, so it does not return; a
  // command that cannot be started is reported and ends the program with
  // status 1. The default does nothing and returns.
  void (*WarmRestart)(std::uint16_t bootFlag);
};

// Defaults answer as the host does and do nothing else; the host backend and
// the test double fill in the rest.
extern MachineServices Machine;

// The words of the QUENTARO_RESTART command, split on blanks and tabs (no
// quoting, no shell); none when it is unset or holds only blanks, which is
// no restart command.
std::vector<std::string> RestartCommandWords();

}  // namespace quentaro::platform
