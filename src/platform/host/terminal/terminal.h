// The pieces of the host terminal backend and what they share: the display
// questions, taking the terminal over and giving it back, showing the cell
// buffer, key input, the speaker of a Linux console, and the signals.
//
// Nothing here is drawn or read before the program first waits (a key read,
// a delay); the command-line mode never switches the terminal's screen or
// modes. Signal handlers only set flags or give the terminal back; the
// waiting loops do the rest.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string_view>

namespace quentaro::platform {

// --- Display questions (terminfo.cpp), answered without taking over.

// True when the terminal's description has no colours or NO_COLOR is set.
bool MonochromeTerminal();

// --- The terminal itself (terminal_screen.cpp).

// The status of a run that could not take the terminal over for lack of a
// descriptor: DOS's code for "Too many open files".
constexpr int TooManyOpenFilesStatus = 4;

// On a terminal: keeps what the take-over needs (a descriptor for the files
// it reads) from now on, so that a run that uses up its descriptors can still
// show its box. Called at start-up, before any file is opened.
void KeepDescriptorForTakeOver();
// Takes the terminal over once: alternate screen, raw mode, colours. False
// when there is no terminal (standard input or output is not one). A
// terminal that cannot be taken over ends the program with a line on
// standard error: status 1 for a terminal type without the needs of the
// screen, TooManyOpenFilesStatus when no descriptor is left to read its
// description with.
bool TakeOverTerminal();
bool TerminalTakenOver();
// Shows the 80 x 25 cell buffer (on a terminal of 22 to 24 rows through the view of
// row_view.h), sending only what changed since last time.
void PresentScreen();
// Follows a new window size; the next PresentScreen draws everything.
void FollowWindowSize();
// Sets the terminal up again after the program was stopped and continued.
// Signals wait meanwhile, as they do while it is taken over: a handler
// always finds the terminal whole, to give back or as it was given back.
void ResumeTerminal();
// No more output: the terminal has gone (hang-up, end of input).
void MarkTerminalLost();
// The terminal's erase character and whether it sends and shows UTF-8;
// known once it is taken over.
std::uint8_t TerminalEraseCharacter();
bool TerminalUsesUtf8();
// Outside UTF-8, the locale's characters of the bytes 128..255 (nullptr:
// not known); see KeyDecoderSettings.
const char32_t* TerminalLocaleCharacters();
void RingTerminalBell();
// The title the terminal shows while it is taken over (SetTerminalTitle).
void SetHostTerminalTitle(std::string_view title);
// Gives the terminal back as it was found. Idempotent; tolerates a
// terminal that has gone away. Signals wait meanwhile: none finds the
// terminal half given back.
void RestoreTerminal();
// The same from a signal handler: only async-signal-safe calls.
void RestoreTerminalFromSignal();
// For a signal handler: whether the terminal has been taken over and not
// yet given back for good (a stop does not count), so the run is interactive.
bool TerminalInUseFromSignal();

// --- Keys and waiting (terminal_input.cpp).

std::uint16_t ReadTerminalKey();
bool TerminalKeyWaiting();
void WaitMilliseconds(std::uint16_t milliseconds);
// The Ctrl+Break handler the program installed (nullptr: none).
void SetBreakHandler(void (*handler)());

// --- Signals (terminal_signals.cpp).

// Fatal signals give the terminal back, then end the program as they would
// have; a hang-up during an interactive run only takes the terminal as
// lost. Installed where nothing else handles them yet.
void InstallFatalSignalHandlers();
// Window size, stop and continue; installed when the terminal is taken over.
void InstallTerminalSignalHandlers();
// SIGINT becomes a Ctrl+Break request instead of ending the program.
void CatchInterruptSignal();
// The program's normal end has begun (every exit hook has run; the status
// is decided, the files written): from now on a signal from outside (a
// kill, SIGINT, a hang-up, a broken pipe) no longer ends it, and the end
// goes on to the status of the run. Faults still end it as before.
void BeginNormalEnd();
// Requests the handlers left for the loop; each answer clears its flag.
bool TakeResizeRequest();
bool TakeResumeRequest();
bool TakeBreakRequest();
bool TakeHangUpRequest();
// Blocks the signals that leave requests (resize, continue, SIGINT,
// hang-up) and answers the mask from before, for the wait to let them in.
sigset_t HoldRequestSignals();

// --- The end of the program (restart.cpp, run_time_errors.cpp).

// Gives the terminal back and replaces the program with the command that
// QUENTARO_RESTART names (split on blanks, run without a shell). Returns
// only when the variable names no command; a command that cannot be
// started is reported on standard error and ends the program with status 1.
void RunRestartCommand(std::uint16_t bootFlag);
// Division faults, bad memory accesses, stack overflow and memory
// exhaustion become run-time errors 200, 204, 202 and 203 with the code
// address where they happened.
void InstallRunTimeErrorHandlers();

// --- The Linux console's speaker (console_speaker.cpp).

bool OnLinuxConsole();
void ConsoleSpeakerOn(std::uint16_t frequency);
void ConsoleSpeakerOff();
// From a signal handler: silences a speaker left sounding.
void ConsoleSpeakerOffFromSignal();

}  // namespace quentaro::platform
