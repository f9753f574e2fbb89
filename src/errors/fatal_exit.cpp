/*
 * Runs as a hook in the platform's exit chain: it reports a run-time error, as a box or as plain
 * lines, and then restores the exit procedure and critical-error handler that InitErrorReporting
 * saved. Both forms of the report look the exit code up with FindError, which moves the shared
 * ErrorIndex. An end without an error address shows nothing and only does the restoring.
 */
#include "errors/fatal_exit.h"

#include "errors/checked_file.h"
#include "errors/error_boxes.h"
#include "errors/report_lines.h"
#include "platform/files.h"
#include "platform/program.h"
#include "screen/keyboard.h"
#include "screen/writer.h"
#include "windows/overlay.h"

namespace quentaro {

void (*PreviousExitProc)() = nullptr;

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void ShowFatalErrorBox(std::uint16_t code, std::uint16_t segment, std::uint16_t offset) {
  FindError(code);
  SkipNextShadow();
  OpenWindow(6, 18, 9, 45, " Fatal Error ", ErrorBoxFrameColor, ErrorBoxBodyColor);
  SetColor(ErrorBoxFrameColor);
  WriteAt(6, 0, SeparatorLine);
  SetColor(ErrorBoxBodyColor);
  WriteAt(2, 2, "Description:");
  WriteAt(4, 2, "Location:");
  SetColor(ErrorBoxValueColor);
  WriteAt(2, 15, FoundErrorMessage(code));
  WriteAt(4, 15, HexAddress(segment, offset));
  WriteCentred(7, "Press ANYKEY to go back to DOS");
  WaitKey();
  CloseWindow();
}

}  // namespace

CountedString<4> HexWord(std::uint16_t value) {
  // Four bits make a digit, highest first, so leading zeros stay. The array has no terminating
  // zero, hence the explicit length below.
  const char digits[] = {HexDigits[(value >> 12) & 0xF], HexDigits[(value >> 8) & 0xF],
                         HexDigits[(value >> 4) & 0xF], HexDigits[value & 0xF]};
  return std::string_view(digits, 4);
}

CountedString<10> HexAddress(std::uint16_t segment, std::uint16_t offset) {
  return HexWord(segment).Str() + ":" + HexWord(offset).Str();
}

std::string FatalErrorReportText(std::uint16_t code, std::uint16_t segment, std::uint16_t offset) {
  FindError(code);
  const ErrorRecord& record = FoundError();
  std::string message = record.message.Str();
  // Exit code 201 has no record, so its text becomes "Unknown error. Code=201".
  if (record.code == 0) message += std::to_string(code);
  return "Fatal Error\nDescription: " + message +
         "\nLocation: " + HexAddress(segment, offset).Str() + "\n";
}

void FatalExit() {
  if (platform::ErrorAddressSet) {
    const std::uint16_t code = platform::ExitCode;
    if (platform::BoxesOnScreen()) {
      ShowFatalErrorBox(code, platform::ErrorSegment, platform::ErrorOffset);
    } else {
      WriteReportLines(FatalErrorReportText(code, platform::ErrorSegment, platform::ErrorOffset));
    }
    // Shown here: the platform prints no report of its own.
    platform::ErrorAddressSet = false;
  }
  platform::ExitProc = PreviousExitProc;
  // Put back only after the report, so a device error while it is shown still reaches the handler
  // installed at start-up.
  platform::CriticalErrorHandler = PreviousCriticalHandler;
}

}  // namespace quentaro
