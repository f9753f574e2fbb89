// The error boxes as they show on the screen double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/checked_file.h"
#include "errors/error_boxes.h"
#include "errors/fatal_exit.h"
#include "platform/program.h"
#include "screen/keyboard.h"
#include "support/fake_platform.h"
#include "support/key_moments.h"
#include "windows/overlay.h"

namespace quentaro {
namespace {

using fake::ScreenImage;

// Text-mode attributes: the high nibble is the background and the low nibble the foreground. Body
// and Value share background 4 and differ only in foreground, so labels and values can be told
// apart on the same red box.
constexpr std::uint8_t Frame = 0x0F;
constexpr std::uint8_t Body = 0x4F;
constexpr std::uint8_t Value = 0x4E;
constexpr std::uint8_t Under = 0x1E;  // the screen below the boxes

// Paints the whole screen with one known character and colour before each test, so a cell that a
// box wrongly touches or fails to restore shows up. Recording keeps a copy of the screen at each
// key read, which matters because most boxes are gone by the time the call under test returns.
class ErrorBoxScreenTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    InitWindows();
    InitErrorReporting();
    fake::FillScreen('.', Under);
    fake::RecordEveryKey();
  }
  // The window stack and the platform hooks are globals that outlive the fixture. Anything left in
  // them would reach the next test, so open windows are closed before the handlers are reset.
  void TearDown() override {
    while (WindowStack != nullptr) CloseWindow();
    platform::ExitProc = nullptr;
    platform::CriticalErrorHandler = platform::StandardCriticalHandler;
    CriticalErrorHook = nullptr;
    FakePlatformTest::TearDown();
  }
  // at() throws when no key was read, so a box that never waited fails the test instead of reading
  // past the end. The reference points into the current recording; fetch it again after
  // RecordEveryKey starts a new one.
  static const ScreenImage& AtFirstKey() { return fake::KeyMoments().at(0).screen; }
};

// A 45-column box at (row, 18) with the double-top frame, no shadow, its
// divider, and the body colour inside.
void ExpectErrorBox(const ScreenImage& s, int row, int height, int separator) {
  // Height counts both frame rows: row 4 with height 13 gives bottom row 16.
  const int bottom = row + height - 1;
  EXPECT_EQ(s.Ch(row, 18), '\xD5');
  EXPECT_EQ(s.Ch(row, 62), '\xB8');
  EXPECT_EQ(s.Ch(bottom, 18), '\xD4');
  EXPECT_EQ(s.Ch(bottom, 62), '\xBE');
  // The bottom edge must be unbroken across columns 19 to 61. The top edge can't be checked this
  // way because the title interrupts it.
  EXPECT_EQ(s.Text(bottom, 19, 43), std::string(43, '\xCD'));
  EXPECT_EQ(s.Attrs(row, 18, 45), std::vector<std::uint8_t>(45, Frame));
  // The separator is an offset from the top row, not a screen row: row 4 with separator 10 puts
  // the divider on screen row 14.
  EXPECT_EQ(s.Text(row + separator, 18, 45), "\xC3" + std::string(43, '\xC4') + "\xB4");
  EXPECT_EQ(s.Attrs(row + separator, 18, 45), std::vector<std::uint8_t>(45, Frame));
  // Columns 19 and 61 are the first and last cells inside the frame, so the body colour must reach
  // both sides.
  EXPECT_EQ(s.Attr(row + 1, 19), Body);
  EXPECT_EQ(s.Attr(row + 1, 61), Body);
  // No shadow: right of the box and below it, the screen is as it was.
  EXPECT_EQ(s.Ch(row + 1, 63), '.');
  EXPECT_EQ(s.Attr(row + 1, 63), Under);
  EXPECT_EQ(s.Attr(bottom + 1, 20), Under);
}

// Compares only as many cells as the expected text has. Longer text on the screen would still
// pass, so a test that cares where a text ends must check the cell after it.
void ExpectText(const ScreenImage& s, int row, int col, const std::string& text,
                std::uint8_t attr) {
  EXPECT_EQ(s.Text(row, col, static_cast<int>(text.size())), text) << "row " << row << "\n"
                                                                   << s.Dump();
  EXPECT_EQ(s.Attrs(row, col, static_cast<int>(text.size())),
            std::vector<std::uint8_t>(text.size(), attr))
      << text;
}

TEST_F(ErrorBoxScreenTest, IoErrorBoxNamesErrorOperationPathAndFile) {
  const ScreenImage before = fake::TakeScreen();
  // The key has to be queued before the call, because RecordIoResult returns only after the box
  // has been dismissed.
  fake::PushLaterKeys("x");
  RecordIoResult(2, "C:\\UTIL\\KELMAR.DAT", OpOpenForReading, ReportErrors);
  const ScreenImage& s = AtFirstKey();
  ExpectErrorBox(s, 4, 13, 10);
  // The title is centred with its arrows and blanks: 13 characters in 45 columns leave 16 on the
  // left, and 18 + 16 = 34.
  ExpectText(s, 4, 34, "\x10 I/O Error \x11", Frame);
  ExpectText(s, 6, 20, "I/O Error:", Body);
  ExpectText(s, 6, 31, "File not found", Value);
  ExpectText(s, 8, 20, "Operation:", Body);
  ExpectText(s, 8, 31, "Open file for Reading.", Value);
  ExpectText(s, 10, 20, "Path:", Body);
  ExpectText(s, 10, 26, "C:\\UTIL\\", Value);
  ExpectText(s, 12, 20, "File:", Body);
  ExpectText(s, 12, 26, "KELMAR.DAT", Value);
  // An odd remainder is rounded down when centring: 24 characters leave 21 columns, 10 of them on
  // the left, so the text starts at 28.
  ExpectText(s, 15, 28, "Press ANYKEY to Continue", Value);
  EXPECT_EQ(fake::SoundPatterns(), 1);  // the alarm
  // Any key closes it and the screen is back.
  EXPECT_EQ(fake::TakeScreen().bytes, before.bytes);
  EXPECT_EQ(WindowStack, nullptr);
}

TEST_F(ErrorBoxScreenTest, IoErrorBoxShowsUnknownCodesAndKeepsLongPathsInside) {
  fake::PushLaterKeys("x");
  const std::string deep = "C:\\A-VERY-LONG-FOLDER-NAME\\AND-ANOTHER-ONE\\LAST\\";
  RecordIoResult(18, deep + "KELMAR.DAT", OpWrite, ReportErrors);
  const ScreenImage& s = AtFirstKey();
  ExpectText(s, 6, 31, "Unknown error. Code=18", Value);
  ExpectText(s, 8, 31, "Write to file.", Value);
  // The path loses its beginning, and the right frame stays.
  const std::string shown = "..." + deep.substr(deep.size() - 33);
  // Columns 26 to 61 hold 36 characters: three dots and the last 33 of the path. The folder here
  // has 48 characters, so its first 15 are dropped.
  ExpectText(s, 10, 26, shown, Value);
  EXPECT_EQ(s.Ch(10, 62), '\xB3');
  EXPECT_EQ(s.Attr(10, 62), Frame);
}

// An error that ends the program leaves its box up for the exit chain; the
// child process shows what the screen held when the program ended.
void ScreenRowsAtTheEnd() {
  // Writes to stderr because the exit test matches its pattern against the child's stderr. The
  // lengths 30, 19 and 22 are exactly those of the expected texts, so the brackets close right
  // after them.
  const ScreenImage s = fake::TakeScreen();
  std::fprintf(stderr, "[%s][%s][%s]", s.Text(15, 25, 30).c_str(), s.Text(6, 31, 19).c_str(),
               s.Text(8, 31, 22).c_str());
}

// The statement runs in a child process, so the replaced ExitProc and the queued key don't affect
// the parent. The exit code is the I/O code that was passed in.
TEST_F(ErrorBoxScreenTest, TooManyOpenFilesEndsWithCodeFourAfterAKey) {
  EXPECT_EXIT(
      {
        platform::ExitProc = ScreenRowsAtTheEnd;
        fake::PushLaterKeys("x");
        RecordIoResult(4, "C:\\KELMAR.DAT", OpOpenForWriting, ReportErrors);
      },
      testing::ExitedWithCode(4),
      "\\[Press ANYKEY to go back to DOS\\]\\[Too many open files\\]\\[Open file for "
      "Writing\\.\\]");
}

TEST_F(ErrorBoxScreenTest, CriticalBoxAsksRetryOrAbort) {
  const ScreenImage before = fake::TakeScreen();
  platform::CriticalErrorEvent event;
  event.drive = 0;
  event.code = 2;
  // Other keys are ignored; lower-case r retries.
  fake::PushLaterKeys("xqr");
  EXPECT_EQ(CriticalHandler(event), platform::CriticalAction::Retry);
  // One moment for each of x, q and r shows that the box kept waiting after the two wrong keys;
  // the beep count below shows that they made no error sound.
  ASSERT_EQ(fake::KeyMoments().size(), 3u);
  const ScreenImage& s = AtFirstKey();
  ExpectErrorBox(s, 5, 11, 8);
  ExpectText(s, 5, 34, "\x10 I/O Error \x11", Frame);
  ExpectText(s, 7, 20, "Problem:", Body);
  ExpectText(s, 7, 29, "Device is not ready", Value);
  ExpectText(s, 9, 20, "Device:", Body);
  ExpectText(s, 9, 29, "A:", Value);
  ExpectText(s, 11, 24, "Check the disk and close the door", Value);
  ExpectText(s, 14, 24, "Press  R to Retry  or  A to Abort", Value);
  EXPECT_EQ(fake::ErrorBeeps(), 0);
  EXPECT_EQ(fake::TakeScreen().bytes, before.bytes);

  // A fails the operation through the handler that was there before.
  fake::RecordEveryKey();
  // Starting a new recording makes index 0 the first key of the second box. Otherwise AtFirstKey
  // would still show the box for code 2.
  event.code = 13;
  fake::PushLaterKeys("a");
  EXPECT_EQ(CriticalHandler(event), platform::CriticalAction::Fail);
  ExpectText(AtFirstKey(), 7, 29, "Unknown error. Code=13", Value);
  ExpectText(AtFirstKey(), 11, 20, "Disk(ette) may be damaged or unformatted", Value);
}

TEST_F(ErrorBoxScreenTest, CriticalBoxUsesItsOwnFrameWhateverWasAskedForNext) {
  WindowFrame = SingleFrame;  // meant for some other window
  // Starts as true so that the false expected below can only come from the A key.
  bool retry = true;
  fake::PushLaterKeys("A");
  CriticalErrorBox(retry, 0, "B:");
  EXPECT_FALSE(retry);
  const ScreenImage& s = AtFirstKey();
  EXPECT_EQ(s.Ch(5, 18), '\xD5');
  ExpectText(s, 7, 29, "Disk is write-protected", Value);
  ExpectText(s, 11, 20, "Remove the write protect tab to continue", Value);
}

TEST_F(ErrorBoxScreenTest, FatalErrorBoxShowsTheErrorAndItsLocation) {
  struct Fatal {
    std::uint16_t code;
    const char* message;
  };
  for (const Fatal& f : {Fatal{202, "Stack overflow error"}, Fatal{203, "Not enough memory (RAM)"},
                         Fatal{216, "Unknown error. Code=216"}}) {
    // FatalExit takes itself out of the exit chain and puts the earlier critical handler back, so
    // reporting has to be set up again for each code.
    InitErrorReporting();
    fake::RecordEveryKey();
    const ScreenImage before = fake::TakeScreen();
    // This flag is what makes FatalExit report; the exit code alone does not. Segment and offset
    // appear as four hex digits each, so 0x12 is shown as 0012.
    platform::ErrorAddressSet = true;
    platform::ExitCode = f.code;
    platform::ErrorSegment = 0x0012;
    platform::ErrorOffset = 0x03AF;
    fake::PushLaterKeys("x");
    FatalExit();
    const ScreenImage& s = AtFirstKey();
    ExpectErrorBox(s, 6, 9, 6);
    ExpectText(s, 6, 33, "\x10 Fatal Error \x11", Frame);
    ExpectText(s, 8, 20, "Description:", Body);
    ExpectText(s, 8, 33, f.message, Value);
    ExpectText(s, 10, 20, "Location:", Body);
    ExpectText(s, 10, 33, "0012:03AF", Value);
    ExpectText(s, 13, 25, "Press ANYKEY to go back to DOS", Value);
    EXPECT_FALSE(platform::ErrorAddressSet) << "no second report by the platform";
    EXPECT_EQ(platform::ExitCode, f.code);
    EXPECT_EQ(fake::TakeScreen().bytes, before.bytes);
  }
}

TEST_F(ErrorBoxScreenTest, ANormalEndShowsNoFatalBox) {
  platform::ErrorAddressSet = false;
  FatalExit();
  // No key was queued and none was read, so no box can have waited. The critical handler must be
  // put back on this path too.
  EXPECT_TRUE(fake::KeyMoments().empty());
  EXPECT_EQ(platform::CriticalErrorHandler, platform::StandardCriticalHandler);
}

}  // namespace
}  // namespace quentaro
