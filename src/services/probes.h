// What the program learns about its machine at start-up (multitaskers), the
// idle and tone calls that go through a multitasker when there is one, and
// the Ctrl+Break takeover.
#pragma once

#include <cstdint>

namespace quentaro {

extern bool DesqviewPresent;
extern bool WindowsEnhanced;

// Start-up of the system services: the DESQview test, the Windows test, then
// the copy of the command tail.
void InitSystemServices();

// Gives the rest of the time slice back to the multitasker, if any.
void ReleaseTimeSlice();

// True when a key is waiting; otherwise gives up the time slice and answers false.
bool KeyAvailable();

// A tone of frequency hertz lasting ticks clock ticks of 55 ms.
void PlayTone(std::uint16_t frequency, std::uint16_t ticks);

// Takes over Ctrl+Break for the whole run: the key is still read as a key,
// but never stops the program.
void TakeOverCtrlBreak();

}  // namespace quentaro
