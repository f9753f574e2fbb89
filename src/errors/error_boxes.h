// How file trouble reaches the user: the I/O error report of the I/O check,
// the device-error question asked from inside a file operation, and the
// handler the program puts on the platform's critical-error hook.
#pragma once

#include <cstdint>
#include <string>

#include "platform/counted_string.h"
#include "platform/files.h"

namespace quentaro {

// The I/O error report for the failure the last check recorded: goes on, or
// ends the program with LastIoCode when mode is 2 or the error's class is 2
// or 4.
void ShowIoError(std::uint8_t mode);

// The lines of the I/O error report as plain text, as they are written when
// there is no screen to show a box on.
std::string IoErrorReportText();

// Splits a path for the report: directory up to and including the last "\"
// or ":" before the final character, and the file name after it (at most 12
// characters).
void SplitReportPath(const std::string& path, std::string& directory, std::string& file);

// The device-error question: retry becomes true for R, false for A. Without
// a terminal its lines go to standard error and the answer is A.
void CriticalErrorBox(bool& retry, std::uint16_t code, const CountedString<8>& device);

// The lines of the device-error question as plain text.
std::string CriticalErrorReportText(std::uint16_t code, const CountedString<8>& device);

// The advice line of the device-error question.
std::string CriticalAdvice(std::uint16_t code, const CountedString<8>& device);

// "C:" for a disk, a character device's name up to its first blank, or
// nothing for any other device.
CountedString<8> DeviceText(const platform::CriticalErrorEvent& event);

// The replaceable procedure the handler calls on a device error; empty
// while it runs, so a device error inside it goes straight on.
using CriticalErrorHookProc = void (*)(bool& retry, std::uint16_t code,
                                       const CountedString<8>& device);
extern CriticalErrorHookProc CriticalErrorHook;

// What the platform calls on a device error: Retry when the hook asked for
// it, otherwise whatever the handler before it answers.
platform::CriticalAction CriticalHandler(const platform::CriticalErrorEvent& event);

// The handler that was installed before CriticalHandler (put back at the end).
extern platform::CriticalErrorHandlerProc PreviousCriticalHandler;

// The colours of the error boxes: frame and divider, body and labels, values.
constexpr std::uint16_t ErrorBoxFrameColor = 0x0F0F;
constexpr std::uint16_t ErrorBoxBodyColor = 0x4F07;
constexpr std::uint16_t ErrorBoxValueColor = 0x4E0F;

// The message of the ErrorTable record that ErrorIndex selects, followed by
// shownCode in decimal when the table does not know the error.
std::string FoundErrorMessage(std::uint16_t shownCode);

// The same for code, looked up first (FindError sets ErrorIndex to it).
std::string ErrorMessageOf(std::uint16_t code);

// The host's side of the failure with result code, as one line: the host
// file, the host's reason and a hint ("/srv/dos/c/KELMAR.DAT: permission
// denied (chmod u+w /srv/dos/c/KELMAR.DAT)"); "" when the host told nothing
// more of it. Taken once: a second call for the same failure gives "".
// Code 0 takes the cause of the latest failure, whatever its code (for a
// caller that knows only that its operation just failed).
std::string TakeHostCauseLine(std::uint16_t code);

// A report line on a failure just met, with the host's side after it
// ("C:\CONFIG.OPT: cannot be read; /srv/dos/c/CONFIG.OPT: permission
// denied (chmod u+r /srv/dos/c/CONFIG.OPT)") where the host told one.
std::string WithHostCause(const std::string& line);

// The same line on standard error after the DOS lines of a report (at the
// end of the program while a screen is up), when there is one.
void TellHostCause(std::uint16_t code);

// A divider for a 45-column box: a T-piece, 43 lines, a T-piece.
extern const CountedString<45> SeparatorLine;

// The window frame style at start-up, used for both error boxes.
extern CountedString<8> InitialFrame;

// Start-up of the error reporting, last of all modules: the fatal-error
// exit at the head of the exit chain, then the critical-error handler.
void InitErrorReporting();

}  // namespace quentaro
