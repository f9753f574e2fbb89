/*
 * Turns failed I/O results and device errors into boxes, or into plain report lines when no box
 * can be shown. A checked failure reaches ShowIoError with LastIoCode, LastIoPath, LastIoOperation
 * and ErrorIndex already set, and either returns to the caller or halts the program. A device
 * error reaches CriticalHandler, which runs the hooked question and answers Retry or passes the
 * event to the handler before it. Both paths look up their message through the shared ErrorIndex,
 * which the device question overwrites. InitErrorReporting has to run first, as it installs the
 * handler and captures the frame style the boxes use.
 */
#include "errors/error_boxes.h"

#include <cstdio>
#include <utility>

#include "errors/checked_file.h"
#include "errors/fatal_exit.h"
#include "errors/report_lines.h"
#include "platform/program.h"
#include "screen/keyboard.h"
#include "screen/writer.h"
#include "services/text.h"
#include "windows/overlay.h"

namespace quentaro {

CriticalErrorHookProc CriticalErrorHook = nullptr;
platform::CriticalErrorHandlerProc PreviousCriticalHandler = platform::StandardCriticalHandler;
const CountedString<45> SeparatorLine = "\xC3" + std::string(43, '\xC4') + "\xB4";
CountedString<8> InitialFrame;

namespace {

// A value that runs past the box's right frame loses its beginning, so the
// part that tells most (the end of a path) stays in view.
std::string FitInBox(const std::string& text, int column) {
  // At column 8 there is room for 36 characters, so a 50-character directory becomes "..." plus
  // its last 33.
  const std::size_t room = static_cast<std::size_t>(44 - column);
  if (text.size() <= room) return text;
  return "..." + text.substr(text.size() - (room - 3));
}

void OpenErrorBox(int row, int height, std::string_view title, int separatorRow) {
  WindowFrame = InitialFrame;
  SkipNextShadow();
  OpenWindow(row, 18, height, 45, title, ErrorBoxFrameColor, ErrorBoxBodyColor);
  SetColor(ErrorBoxFrameColor);
  WriteAt(separatorRow, 0, SeparatorLine);
  SetColor(ErrorBoxBodyColor);
}

void ShowIoErrorBox(bool ends) {
  OpenErrorBox(4, 13, " I/O Error ", 10);
  WriteAt(2, 2, "I/O Error:");
  WriteAt(4, 2, "Operation:");
  WriteAt(6, 2, "Path:");
  WriteAt(8, 2, "File:");
  SetColor(ErrorBoxValueColor);
  WriteAt(2, 13, FoundErrorMessage(LastIoCode));
  // OperationNames has seven entries, so a code above 6 is shown as "Unknown." instead of indexing
  // past the table.
  const std::uint8_t operation = LastIoOperation < 7 ? LastIoOperation : std::uint8_t{OpUnknown};
  WriteAt(4, 13, OperationNames[operation]);
  std::string directory, file;
  SplitReportPath(LastIoPath.Str(), directory, file);
  WriteAt(6, 8, FitInBox(directory, 8));
  WriteAt(8, 8, file);
  // Comes before the key wait and the Halt below, so the host's line is already queued when the
  // program ends.
  TellHostCause(LastIoCode);
  Beep(BeepAlarm);
  if (ends) {
    WriteCentred(11, "Press ANYKEY to go back to DOS");
    WaitKey();
    // The box stays: the exit chain closes every window.
    platform::Halt(LastIoCode);
  }
  WriteCentred(11, "Press ANYKEY to Continue");
  WaitKey();
  CloseWindow();
}

std::string Labelled(std::initializer_list<std::pair<const char*, std::string>> lines) {
  std::string text;
  for (const auto& [label, value] : lines) text.append(label).append(value).append("\n");
  return text;
}

}  // namespace

std::string TakeHostCauseLine(std::uint16_t code) {
  const platform::HostCause cause = platform::TakeHostCause();
  // A non-zero code must match the cause, so that a reason left from another failure is not
  // attached to this one.
  if (cause.code == 0 || (code != 0 && cause.code != code)) return "";
  return cause.hostPath + ": " + cause.reason + (cause.hint.empty() ? "" : " (" + cause.hint + ")");
}

std::string WithHostCause(const std::string& line) {
  const std::string cause = TakeHostCauseLine(0);
  return cause.empty() ? line : line + "; " + cause;
}

void TellHostCause(std::uint16_t code) {
  const std::string line = TakeHostCauseLine(code);
  if (line.empty()) return;
  if (platform::BoxesOnScreen()) {
    WriteReportLineAtEnd(line);
  } else {
    WriteReportLine(line);
  }
}

std::string FoundErrorMessage(std::uint16_t shownCode) {
  const ErrorRecord& record = FoundError();
  std::string message = record.message.Str();
  // Only the table's last record has code 0, and its text ends in "Code=", so an unlisted 99 reads
  // "Unknown error. Code=99".
  if (record.code == 0) message += std::to_string(shownCode);
  return message;
}

std::string ErrorMessageOf(std::uint16_t code) {
  FindError(code);
  return FoundErrorMessage(code);
}

void SplitReportPath(const std::string& path, std::string& directory, std::string& file) {
  // The search starts at the next-to-last character, so a trailing
  // separator belongs to the file part.
  std::size_t i = path.size();
  // "C:\UTIL\A.DAT" stops at i = 8 and gives "C:\UTIL\" and "A.DAT"; "C:\UTIL\" stops at i = 3 and
  // gives "C:\" and "UTIL\". An empty path leaves i at 0 and both parts empty.
  do {
    if (i > 0) --i;
  } while (i > 0 && path[i - 1] != '\\' && path[i - 1] != ':');
  directory = path.substr(0, i);
  file = path.substr(i, 12);
}

std::string IoErrorReportText() {
  std::string directory, file;
  SplitReportPath(LastIoPath.Str(), directory, file);
  const std::uint8_t operation = LastIoOperation < 7 ? LastIoOperation : std::uint8_t{OpUnknown};
  return Labelled({{"I/O Error: ", FoundErrorMessage(LastIoCode)},
                   {"Operation: ", OperationNames[operation].Str()},
                   {"Path: ", directory},
                   {"File: ", file}});
}

void ShowIoError(std::uint8_t mode) {
  const std::uint8_t errorClass = FoundError().errorClass;
  // Too many open files (4, class 2) ends the program even under ReportErrors, while a full disk
  // (101, class 3) ends it only under ReportAndEnd.
  const bool ends = mode == ReportAndEnd || errorClass == 2 || errorClass == 4;
  if (platform::BoxesOnScreen()) {
    ShowIoErrorBox(ends);
    return;
  }
  // Without a screen the report goes to standard error, and the decision is
  // taken at once instead of after a key.
  WriteReportLines(IoErrorReportText());
  TellHostCause(LastIoCode);
  if (ends) platform::Halt(LastIoCode);
}

std::string CriticalAdvice(std::uint16_t code, const CountedString<8>& device) {
  std::string advice = "Disk(ette) may be damaged or unformatted";
  if (code == platform::WriteProtected) advice = "Remove the write protect tab to continue";
  // The tests run from general to specific and the last match wins: "LPT1" has no colon in second
  // place, so it gets the printer advice even when the code is DriveNotReady.
  if (code == platform::DriveNotReady) advice = "Check the disk and close the door";
  // A device text too short to be "X:" is no drive either.
  if (code == platform::PrinterOutOfPaper || device.At(2) != ':') advice = "Check the printer";
  return advice;
}

std::string CriticalErrorReportText(std::uint16_t code, const CountedString<8>& device) {
  // The table is keyed by result codes, so the critical-error code is converted for the lookup;
  // the unconverted code is what an unknown error shows.
  FindError(platform::DeviceErrorResult(code));
  return Labelled({{"Problem: ", FoundErrorMessage(code)},
                   {"Device: ", device.Str()},
                   {"", CriticalAdvice(code, device)}});
}

void CriticalErrorBox(bool& retry, std::uint16_t code, const CountedString<8>& device) {
  if (!platform::BoxesOnScreen()) {
    // Nobody can answer: the safe answer is Abort.
    WriteReportLines(CriticalErrorReportText(code, device) + "Retry or Abort: A\n");
    retry = false;
    return;
  }
  OpenErrorBox(5, 11, " I/O Error ", 8);
  WriteAt(2, 2, "Problem:");
  WriteAt(4, 2, "Device:");
  SetColor(ErrorBoxValueColor);
  FindError(platform::DeviceErrorResult(code));
  WriteAt(2, 11, FoundErrorMessage(code));
  WriteAt(4, 11, device);
  WriteCentred(6, CriticalAdvice(code, device));
  WriteCentred(9, "Press  R to Retry  or  A to Abort");
  Beep(BeepAlarm);
  // Any other key is ignored; upper-casing lets "r" and "a" answer too.
  do {
    WaitKey();
    LastKeyChar = UpCase(LastKeyChar);
  } while (LastKeyChar != 'R' && LastKeyChar != 'A');
  retry = LastKeyChar == 'R';
  CloseWindow();
}

CountedString<8> DeviceText(const platform::CriticalErrorEvent& event) {
  // Drive 0 is A, so drive 2 gives "C:".
  if (event.isDisk) {
    const char drive[] = {static_cast<char>('A' + event.drive), ':'};
    return std::string_view(drive, 2);
  }
  // Bit 15 of a DOS device attribute word marks a character device; only those carry a name.
  if ((event.deviceAttributes & 0x8000) == 0) return {};
  // The name is a fixed-width field padded with blanks, so its length comes from the array and not
  // from a terminator.
  const std::string_view name(event.deviceName, sizeof event.deviceName);
  return name.substr(0, name.find(' '));
}

platform::CriticalAction CriticalHandler(const platform::CriticalErrorEvent& event) {
  const CountedString<8> device = DeviceText(event);
  bool retry = false;
  // Each procedure runs with the slot empty; one that fills the slot while
  // it runs has that procedure called next.
  const CriticalErrorHookProc remembered = CriticalErrorHook;
  while (CriticalErrorHook != nullptr) {
    const CriticalErrorHookProc hook = CriticalErrorHook;
    // Emptied before the call, so a device error raised inside the hook skips this loop and goes
    // to the previous handler instead of asking again from within the question.
    CriticalErrorHook = nullptr;
    hook(retry, event.code, device);
  }
  // Puts the question back for the next device error. A nested call remembered an empty slot and
  // restores that, so the outer loop still ends.
  CriticalErrorHook = remembered;
  if (retry) return platform::CriticalAction::Retry;
  const platform::CriticalErrorHandlerProc previous = PreviousCriticalHandler != nullptr
                                                          ? PreviousCriticalHandler
                                                          : platform::StandardCriticalHandler;
  return previous(event);
}

// Must run only once: a second call would save CriticalHandler as its own predecessor, and an
// error not retried would then call itself without end.
void InitErrorReporting() {
  PreviousExitProc = platform::ExitProc;
  platform::ExitProc = FatalExit;
  CriticalErrorHook = CriticalErrorBox;
  PreviousCriticalHandler = platform::CriticalErrorHandler;
  platform::CriticalErrorHandler = CriticalHandler;
  InitialFrame = WindowFrame;
  LastIoCode = 0;
}

}  // namespace quentaro
