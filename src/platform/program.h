// The end of the program: the exit-hook chain, exit codes and run-time errors.
//
// The chain is a single procedure slot, ExitProc. A module that wants to run
// at the end saves the slot's procedure as its "previous" hook and puts its
// own in; when its hook runs it puts the previous one back into the slot and
// returns. Halt calls whatever the slot holds, newest first, until it is empty.
#pragma once

#include <cstdint>
#include <string_view>

namespace quentaro::platform {

using ExitProcedure = void (*)();

// The head of the exit-hook chain (empty at start-up).
extern ExitProcedure ExitProc;

// The code the program ends with (the process status is its low byte).
extern std::uint16_t ExitCode;

// Where a run-time error happened: set only when the program ends because of
// one; a hook may clear it to keep the platform from printing its own report.
extern bool ErrorAddressSet;
extern std::uint16_t ErrorSegment;
extern std::uint16_t ErrorOffset;

// Called by Halt before the exit hooks run, unless a run-time error ends the
// program: the end is under way and nothing in it waits for the user, so a
// signal from outside may leave the run's status alone (the host backend
// fills it; it does nothing by default).
extern void (*NormalEndBegins)();

// Ends the program: runs the exit hooks, gives the machine back (terminal,
// Ctrl+Break handler, pending file replacements) and exits with code & 0xFF.
[[noreturn]] void Halt(std::uint16_t code);

// Ends the program with run-time error code at the given location.
[[noreturn]] void RunError(std::uint16_t code, std::uint16_t segment, std::uint16_t offset);

// Procedures the platform runs last of all at every end, after the exit
// hooks (the terminal backend registers its restore here). At most 8.
void AtPlatformExit(void (*procedure)());

// A line for standard error that must not reach the terminal while the
// program's screen is on it: written at the end, after every platform exit
// procedure (the terminal is given back by then), in the order given.
void AddClosingNotice(std::string_view line);

// The last duties of every end, done also before a restart replaces the
// program: the files of unfinished replacements are removed, then the
// closing notices are written (each once).
void FinishFilesAndNotices();

// True when standard input and standard output are both terminals: boxes
// wait for keys only then; otherwise they write their lines to standard error.
bool HasTerminal();

// True when standard error is a terminal (a notice meant for a person, not
// for a script's log, is written only then).
bool StandardErrorIsTerminal();

// Names the program's work in the terminal's title while its screen is up
// ("quentaro - C: folder /srv/dos"). The host backend sets the title where
// the terminal takes one and puts the one from before back at the end; by
// default (and on the test double) it does nothing.
extern void (*SetTerminalTitle)(std::string_view title);

// Whether boxes are drawn and wait for keys; otherwise they write their
// lines to standard error and take their safe answer. HasTerminal on the
// host; the test double answers true, so boxes show on its screen.
extern bool (*BoxesOnScreen)();

}  // namespace quentaro::platform
