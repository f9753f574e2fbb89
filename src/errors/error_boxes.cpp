#include "errors/error_boxes.h"

#include <cstdio>
#include <utility>

#include "errors/checked_file.h"
#include "errors/fatal_exit.h"
#include "errors/report_lines.h"
#include "platform/program.h"

namespace quentaro {

CriticalErrorHookProc CriticalErrorHook = nullptr;
platform::CriticalErrorHandlerProc PreviousCriticalHandler = platform::StandardCriticalHandler;
const CountedString<45> SeparatorLine = "\xC3" + std::string(43, '\xC4') + "\xB4";
CountedString<8> InitialFrame;

namespace {

constexpr std::uint16_t DeviceErrorBase = 150;

// The message of the record FindError chose, with the code after it when
// the table does not know the code.
std::string FoundMessage(std::uint16_t shownCode) {
  const ErrorRecord& record = FoundError();
  std::string message = record.message.Str();
  if (record.errorClass == 0) message += std::to_string(shownCode);
  return message;
}

std::string Labelled(std::initializer_list<std::pair<const char*, std::string>> lines) {
  std::string text;
  for (const auto& [label, value] : lines) text.append(label).append(value).append("\n");
  return text;
}

}  // namespace

void SplitReportPath(const std::string& path, std::string& directory, std::string& file) {
  // The search starts at the next-to-last character, so a trailing
  // separator belongs to the file part.
  std::size_t i = path.size();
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
  return Labelled({{"I/O Error: ", FoundMessage(LastIoCode)},
                   {"Operation: ", OperationNames[operation].Str()},
                   {"Path: ", directory},
                   {"File: ", file}});
}

void ShowIoError(std::uint8_t mode) {
  const std::uint8_t errorClass = FoundError().errorClass;
  const bool ends = mode == ReportAndEnd || errorClass == 2 || errorClass == 4;
  // Without a screen the report goes to standard error, and the decision is
  // taken at once instead of after a key.
  WriteReportLines(IoErrorReportText());
  if (ends) platform::Halt(LastIoCode);
}

std::string CriticalAdvice(std::uint16_t code, const CountedString<8>& device) {
  std::string advice = "Disk(ette) may be damaged or unformatted";
  if (code == 0) advice = "Remove the write protect tab to continue";
  if (code == 2) advice = "Check the disk and close the door";
  // A device text too short to be "X:" is no drive either.
  if (code == 9 || device.At(2) != ':') advice = "Check the printer";
  return advice;
}

std::string CriticalErrorReportText(std::uint16_t code, const CountedString<8>& device) {
  FindError(static_cast<std::uint16_t>(code + DeviceErrorBase));
  return Labelled({{"Problem: ", FoundMessage(code)},
                   {"Device: ", device.Str()},
                   {"", CriticalAdvice(code, device)}});
}

void CriticalErrorBox(bool& retry, std::uint16_t code, const CountedString<8>& device) {
  // Without a terminal nobody can answer: the safe answer is Abort.
  WriteReportLines(CriticalErrorReportText(code, device) + "Retry or Abort: A\n");
  retry = false;
}

CountedString<8> DeviceText(const platform::CriticalErrorEvent& event) {
  if (event.isDisk) {
    const char drive[] = {static_cast<char>('A' + event.drive), ':'};
    return std::string_view(drive, 2);
  }
  if ((event.deviceAttributes & 0x8000) == 0) return {};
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
    CriticalErrorHook = nullptr;
    hook(retry, event.code, device);
  }
  CriticalErrorHook = remembered;
  if (retry) return platform::CriticalAction::Retry;
  const platform::CriticalErrorHandlerProc previous = PreviousCriticalHandler != nullptr
                                                          ? PreviousCriticalHandler
                                                          : platform::StandardCriticalHandler;
  return previous(event);
}

void InitErrorReporting() {
  PreviousExitProc = platform::ExitProc;
  platform::ExitProc = FatalExit;
  CriticalErrorHook = CriticalErrorBox;
  PreviousCriticalHandler = platform::CriticalErrorHandler;
  platform::CriticalErrorHandler = CriticalHandler;
  LastIoCode = 0;
}

}  // namespace quentaro
