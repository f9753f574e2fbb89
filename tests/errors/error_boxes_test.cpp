#include "errors/error_boxes.h"

#include <gtest/gtest.h>

#include <vector>

#include "errors/checked_file.h"
#include "errors/fatal_exit.h"
#include "platform/program.h"

namespace quentaro {
namespace {

// Leaves isDisk at its default, which the tests rely on being true. Drives count from 0, so 0 is
// A: and 2 is C:.
platform::CriticalErrorEvent Disk(std::uint8_t drive, std::uint8_t code) {
  platform::CriticalErrorEvent event;
  event.drive = drive;
  event.code = code;
  return event;
}

// The device name is eight characters padded with blanks and has no terminator; the ninth array
// element is only the literal's NUL and is not copied. Taking an array of exactly nine makes the
// compiler reject a literal of another length.
platform::CriticalErrorEvent Device(const char (&name)[9], std::uint16_t attributes,
                                    std::uint8_t code) {
  platform::CriticalErrorEvent event;
  event.isDisk = false;
  event.deviceAttributes = attributes;
  for (int i = 0; i < 8; ++i) event.deviceName[i] = name[i];
  event.code = code;
  return event;
}

TEST(CriticalErrorTest, DeviceTextAndAdvice) {
  EXPECT_EQ(DeviceText(Disk(0, 2)).Str(), "A:");
  EXPECT_EQ(DeviceText(Disk(2, 2)).Str(), "C:");
  // Attribute bit 15 marks a character device, whose name is shown without its trailing blanks.
  // With the bit clear the event has no usable name and the text is empty.
  EXPECT_EQ(DeviceText(Device("PRN     ", 0x8000, 9)).Str(), "PRN");
  EXPECT_EQ(DeviceText(Device("CLOCKDEV", 0x8000, 9)).Str(), "CLOCKDEV");
  EXPECT_EQ(DeviceText(Device("BLOCK   ", 0x0000, 9)).Str(), "");

  struct Advice {
    std::uint16_t code;
    const char* device;
    const char* advice;
  };
  // Advice depends on code and device together: code 2 speaks of the disk door for A: but of the
  // printer for an empty device, while code 9 means the printer even for C:.
  for (const Advice& c :
       {Advice{0, "B:", "Remove the write protect tab to continue"},
        Advice{2, "A:", "Check the disk and close the door"},
        Advice{12, "C:", "Disk(ette) may be damaged or unformatted"},
        Advice{13, "C:", "Disk(ette) may be damaged or unformatted"},
        Advice{9, "C:", "Check the printer"}, Advice{9, "PRN", "Check the printer"},
        Advice{10, "PRN", "Check the printer"}, Advice{2, "", "Check the printer"}}) {
    EXPECT_EQ(CriticalAdvice(c.code, c.device), c.advice) << c.code << " " << c.device;
  }
  EXPECT_EQ(
      CriticalErrorReportText(13, "C:"),
      "Problem: Unknown error. Code=13\nDevice: C:\nDisk(ette) may be damaged or unformatted\n");
  EXPECT_EQ(CriticalErrorReportText(2, "A:").substr(0, 29), "Problem: Device is not ready\n");
}

// Holds error codes as well as the markers 1000 and 2000, which lie above any 8-bit code and so
// can't be mistaken for one.
std::vector<std::uint16_t> HookCalls;
bool RetryOnce = false;

// Uses up RetryOnce: the first call asks for a retry, later ones don't until a test sets it again.
void RecordingHook(bool& retry, std::uint16_t code, const CountedString<8>& device) {
  HookCalls.push_back(code);
  EXPECT_EQ(device.Str(), "C:");
  EXPECT_EQ(CriticalErrorHook, nullptr) << "the slot is empty while its procedure runs";
  retry = RetryOnce;
  RetryOnce = false;
}

void ChainingHook(bool& retry, std::uint16_t code, const CountedString<8>& device) {
  HookCalls.push_back(1000);
  CriticalErrorHook = RecordingHook;  // called next, in the same event
  (void)retry, (void)code, (void)device;
}

// Returns Fail, so a Retry result in the test can only have come from a hook.
platform::CriticalAction PreviousSaysRetry(const platform::CriticalErrorEvent&) {
  HookCalls.push_back(2000);
  return platform::CriticalAction::Fail;
}

TEST(CriticalErrorTest, HandlerRunsTheHookThenTheHandlerBefore) {
  PreviousCriticalHandler = PreviousSaysRetry;
  HookCalls.clear();
  CriticalErrorHook = RecordingHook;
  RetryOnce = true;
  EXPECT_EQ(CriticalHandler(Disk(2, 12)), platform::CriticalAction::Retry);
  // A retry ends the event at once: 2000 is missing because the previous handler was not asked.
  EXPECT_EQ(HookCalls, (std::vector<std::uint16_t>{12}));
  EXPECT_EQ(CriticalErrorHook, RecordingHook);

  HookCalls.clear();
  EXPECT_EQ(CriticalHandler(Disk(2, 0)), platform::CriticalAction::Fail);
  // RetryOnce is now spent, so the hook declines and the previous handler decides.
  EXPECT_EQ(HookCalls, (std::vector<std::uint16_t>{0, 2000}));

  HookCalls.clear();
  CriticalErrorHook = ChainingHook;
  CriticalHandler(Disk(2, 2));
  // ChainingHook logs 1000 and fills the slot, RecordingHook then logs code 2 and leaves the slot
  // empty, which ends the chain, and the previous handler logs 2000.
  EXPECT_EQ(HookCalls, (std::vector<std::uint16_t>{1000, 2, 2000}));
  EXPECT_EQ(CriticalErrorHook, ChainingHook) << "the remembered procedure comes back";

  HookCalls.clear();
  CriticalErrorHook = nullptr;
  EXPECT_EQ(CriticalHandler(Disk(2, 2)), platform::CriticalAction::Fail);
  EXPECT_EQ(HookCalls, (std::vector<std::uint16_t>{2000}));
  PreviousCriticalHandler = platform::StandardCriticalHandler;
}

TEST(FatalExitTest, HexDigitsAndReportText) {
  EXPECT_EQ(HexWord(0x03AF).Str(), "03AF");
  EXPECT_EQ(HexWord(0).Str(), "0000");
  EXPECT_EQ(HexWord(0xFFFF).Str(), "FFFF");
  EXPECT_EQ(HexAddress(0x0012, 0x03AF).Str(), "0012:03AF");
  EXPECT_EQ(FatalErrorReportText(202, 0x12, 0x3AF),
            "Fatal Error\nDescription: Stack overflow error\nLocation: 0012:03AF\n");
  // The heading "Fatal Error" and its newline take 12 characters, so position 12 starts the
  // description line. Here 37 includes the newline; the 36 below stops just before it.
  EXPECT_EQ(FatalErrorReportText(203, 0, 1).substr(12, 37),
            "Description: Not enough memory (RAM)\n");
  EXPECT_EQ(FatalErrorReportText(216, 0, 0).substr(12, 36), "Description: Unknown error. Code=216");
}

int EarlierHookRuns = 0;
void EarlierHook() {
  ++EarlierHookRuns;
}

TEST(FatalExitTest, HandsOnAndPutsTheCriticalHandlerBack) {
  platform::ExitProc = EarlierHook;
  // Must be read before InitErrorReporting, which replaces it with CriticalHandler.
  const platform::CriticalErrorHandlerProc before = platform::CriticalErrorHandler;
  InitErrorReporting();
  EXPECT_EQ(platform::ExitProc, FatalExit);
  EXPECT_EQ(platform::CriticalErrorHandler, CriticalHandler);
  EXPECT_EQ(CriticalErrorHook, CriticalErrorBox);

  // A normal end: no report, and the chain goes on with the earlier hook.
  platform::ErrorAddressSet = false;
  testing::internal::CaptureStderr();
  FatalExit();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(platform::ExitProc, EarlierHook);
  EXPECT_EQ(platform::CriticalErrorHandler, before);

  // After a run-time error the report is shown and the location cleared.
  InitErrorReporting();
  platform::ErrorAddressSet = true;
  platform::ExitCode = 200;
  platform::ErrorSegment = 0x0012;
  platform::ErrorOffset = 0x03AF;
  testing::internal::CaptureStderr();
  FatalExit();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quentaro: Fatal Error\nquentaro: Description: Division by zero\n"
            "quentaro: Location: 0012:03AF\n");
  EXPECT_FALSE(platform::ErrorAddressSet);
  EXPECT_EQ(platform::CriticalErrorHandler, before);
  platform::ExitProc = nullptr;
  platform::ExitCode = 0;
  CriticalErrorHook = nullptr;
}

}  // namespace
}  // namespace quentaro
