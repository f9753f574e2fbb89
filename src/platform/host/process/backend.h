// The host terminal backend: fills the video, keyboard and machine service
// slots with the real terminal. The terminal itself is taken over only when
// the program first shows something or waits for a key.
#pragma once

namespace quentaro::platform {

// Notes the signal dispositions and the signal mask the program was started
// with, for the restart command to start with; the first thing the program
// does, before anything changes them (restart.cpp).
void RecordStartUpSignals();

// Called once at start-up, before any module starts.
void InstallHostBackend();

// Gives the terminal back now (before the program is replaced by another,
// say); the end of the program does it by itself. Idempotent.
void GiveTerminalBack();

}  // namespace quentaro::platform
