// The help viewer on the screen double, with help files compiled from small
// sources into a temporary drive's current directory.
#include "help/help_viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help/help_source.h"
#include "platform/program.h"
#include "screen/keyboard.h"
#include "support/fake_platform.h"
#include "support/key_moments.h"
#include "support/temp_drive.h"
#include "windows/overlay.h"

namespace quentaro {
namespace {

using fake::ScreenImage;
using namespace testing_support;

// The attribute of the background the fixture paints. It differs from the window colours checked
// below, so a shadow or a leftover cell would show.
constexpr std::uint8_t Under = 0x1E;

// ShowHelp reads keys until its window closes, so a test queues the whole sequence first, ending
// with the key that closes it.
void PushLater(std::initializer_list<std::uint16_t> words) {
  for (const std::uint16_t word : words) fake::PushLaterKey(word);
}

// Counts the recorded tones of 2250 Hz, which the tests expect when a paging key or F1 has nowhere
// to go.
int Clicks() {
  int clicks = 0;
  for (const fake::Tone& tone : fake::Tones()) clicks += tone.frequency == 2250 ? 1 : 0;
  return clicks;
}

std::string NumberedLines(int count, int pageEvery = 0) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "line " + std::to_string(i) + "\n";
    if (pageEvery > 0 && i % pageEvery == 0 && i < count) text += "@page\n";
  }
  return text;
}

// Starts each test with a temporary drive C and a screen full of dots, and keeps an image of the
// screen for each key that is read.
class HelpViewerTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    drives_ = MapTempDrives("C");
    InitWindows();
    InitHelp();
    SetHelpFile("QUENTARO");
    fake::FillScreen('.', Under);
    fake::RecordEveryKey();
  }
  // The window stack, the help file and the exit procedure are globals that outlast a test, so
  // even a test that stopped early must not leave them set. The help file is closed before its
  // temporary drive is removed.
  void TearDown() override {
    while (WindowStack != nullptr) CloseWindow();
    platform::CloseRecordFile(HelpFile);
    HelpOpened = false;
    platform::ExitProc = nullptr;
    RemoveTempDrives(drives_);
    FakePlatformTest::TearDown();
  }
  // The file is named as in SetHelpFile, with .DAT added.
  void WriteHelp(const std::string& source) {
    const HelpCompileResult result = CompileHelpSource(source);
    ASSERT_TRUE(result.ok) << result.errorLine << ": " << result.error;
    WriteHostFile(drives_.Path('C', "QUENTARO.DAT"), result.file);
  }
  // The screen at the n-th key the viewer read.
  static const ScreenImage& AtKey(std::size_t n) { return fake::KeyMoments().at(n).screen; }

  TempDrives drives_;
};

// The frame of the help window and the fixed part of its bottom line.
void ExpectHelpWindow(const ScreenImage& s, int top, int left, int height) {
  const int bottom = top + height - 1;
  EXPECT_EQ(s.Ch(top, left), '\xD5') << s.Dump();
  EXPECT_EQ(s.Ch(top, left + 43), '\xB8');
  EXPECT_EQ(s.Ch(bottom, left), '\xD4');
  EXPECT_EQ(s.Ch(bottom, left + 43), '\xBE');
  EXPECT_EQ(s.Text(top, left + 16, 11), "\x10 H e l p \x11");
  // The title's letters in the text colour, inside the frame's colour.
  EXPECT_EQ(s.Attr(top, left + 16), 0x74);
  EXPECT_EQ(s.Attr(top, left + 18), 0x70);
  EXPECT_EQ(s.Attr(top, left + 26), 0x74);
  EXPECT_EQ(s.Text(bottom, left + 4, 18), "\x10 First Page  Exit");
  // Split because E is a hex digit and would join the escape \x1A.
  EXPECT_EQ(s.Text(bottom, left + 22, 4),
            "\x1A"
            "Esc");
  EXPECT_EQ(s.Attrs(bottom, left + 23, 3), (std::vector<std::uint8_t>{0x4F, 0x4F, 0x4F}));
  EXPECT_EQ(s.Ch(bottom, left + 39), '\x11');
  // No shadow.
  if (left + 44 < 80) {
    // Only a window at the left has a cell beside it: one at column 36 ends at column 79, the last
    // of the screen.
    EXPECT_EQ(s.Attr(top + 1, left + 44), Under);
  }
}

// Down and Up turn pages just as PgDn and PgUp do. Each image shows the effect of the keys before
// it: AtKey(2) follows PgDn and Down and shows page 3, AtKey(5) follows Up and PgUp and shows page
// 1 again.
TEST_F(HelpViewerTest, AWindowAwayFromTheCursorPagesThroughItsTopic) {
  WriteHelp("@topic 1 rows=12\n" + NumberedLines(30, 12));
  fake::SetCursorPosition(5, 10);
  const ScreenImage before = fake::TakeScreen();
  PushLater({fake::key::PgDn, fake::key::Down, fake::key::PgDn, fake::key::Up, fake::key::PgUp,
             fake::key::PgUp, fake::key::Esc});
  ShowHelp(1);
  // R = 12 puts the window at rows 9..24, columns 36..79, away from the cursor.
  const ScreenImage& first = AtKey(0);
  // The height is the rows plus 4, for two borders and an empty row inside each: 12 + 4 = 16.
  ExpectHelpWindow(first, 9, 36, 16);
  EXPECT_EQ(first.Text(11, 38, 7), "line 1 ");
  EXPECT_EQ(first.Attrs(11, 38, 6), std::vector<std::uint8_t>(6, 0x70));
  EXPECT_EQ(first.Text(22, 38, 7), "line 12");
  EXPECT_EQ(first.Text(23, 37, 42), std::string(42, ' ')) << "row R + 2 stays empty";
  EXPECT_EQ(first.Text(24, 42, 10), "First Page");
  EXPECT_EQ(first.Text(24, 64, 10), "Next\x1APgDn\x19");
  const ScreenImage& second = AtKey(1);
  EXPECT_EQ(second.Text(11, 38, 7), "line 13");
  EXPECT_EQ(second.Text(24, 42, 10), "Prev\x1APgUp\x18");
  EXPECT_EQ(second.Text(24, 64, 10), "Next\x1APgDn\x19");
  const ScreenImage& third = AtKey(2);
  EXPECT_EQ(third.Text(11, 38, 7), "line 25");
  EXPECT_EQ(third.Text(16, 38, 7), "line 30");
  EXPECT_EQ(third.Text(17, 38, 7), "       ") << "the page is cleared first";
  EXPECT_EQ(third.Text(24, 64, 10), " Last Page");
  EXPECT_EQ(Clicks(), 2);  // PgDn on the last page, PgUp on the first
  EXPECT_EQ(AtKey(4).Text(11, 38, 7), "line 13");
  EXPECT_EQ(AtKey(5).Text(11, 38, 7), "line 1 ");
  EXPECT_EQ(fake::TakeScreen().bytes, before.bytes);
  EXPECT_EQ(WindowStack, nullptr);
  EXPECT_EQ(HelpDepth, 0);
}

// Without a position the window takes the quarter opposite the cursor. Row 12 already counts as
// the lower half and column 40 as the right one: a cursor at 5, 40 gives the bottom left, one at
// 12, 10 the top right. For topics 2 and 3 the cursor at 0, 0 alone would give the bottom right,
// so the entry's position must win.
TEST_F(HelpViewerTest, QuartersFollowTheCursorOrTheEntry) {
  WriteHelp(
      "@topic 1 rows=8\na\n@topic 2 rows=8 position=1\nb\n@topic 3 rows=8 position=3\nc\n"
      "@topic 4 rows=21 position=4\nd\n");
  struct Placement {
    std::uint16_t topic;
    int cursorRow, cursorCol;
    int top, left;
  };
  for (const Placement& p :
       {Placement{1, 5, 10, 13, 36}, Placement{1, 5, 40, 13, 0}, Placement{1, 12, 10, 0, 36},
        Placement{1, 24, 79, 0, 0}, Placement{2, 0, 0, 0, 0}, Placement{3, 0, 0, 13, 0},
        Placement{4, 0, 0, 0, 36}}) {
    // Starts the record again so that AtKey(0) is the window of this placement.
    fake::RecordEveryKey();
    fake::SetCursorPosition(p.cursorRow, p.cursorCol);
    fake::PushLaterKey(fake::key::Esc);
    ShowHelp(p.topic);
    // 21 rows plus 4 fill all 25 lines of the screen; 8 rows make 12.
    const int height = p.topic == 4 ? 25 : 12;
    ExpectHelpWindow(AtKey(0), p.top, p.left, height);
  }
}

// The empty line after the title is only a marker in the title's record, yet it must take screen
// row 18 and push the next line to 19.
TEST_F(HelpViewerTest, MarkersShapeThePageAndColourCodesWork) {
  WriteHelp("@topic 1 rows=6\n{Title}\n\n<Esc> leaves\nthis page ends\n@page\nnext page\n");
  PushLater({fake::key::PgDn, fake::key::Esc});
  ShowHelp(1);
  const ScreenImage& s = AtKey(0);
  // Window at rows 15..24 (cursor at the top left: bottom right quarter).
  EXPECT_EQ(s.Text(17, 38, 5), "Title");
  EXPECT_EQ(s.Attr(17, 38), 0x71);  // the mark colour
  EXPECT_EQ(s.Text(18, 38, 5), "     ");
  EXPECT_EQ(s.Text(19, 38, 10), "Esc leaves");
  EXPECT_EQ(s.Attr(19, 38), 0x4F);  // a key name
  // Colour codes take no column: Esc fills 38 to 40, and the l of leaves stands at 42.
  EXPECT_EQ(s.Attr(19, 42), 0x70);
  EXPECT_EQ(s.Text(20, 38, 14), "this page ends");
  EXPECT_EQ(s.Text(21, 38, 9), "         ");
  EXPECT_EQ(AtKey(1).Text(17, 38, 9), "next page");
  EXPECT_EQ(AtKey(1).Text(24, 64, 10), " Last Page");
}

TEST_F(HelpViewerTest, F1OpensTheRelatedTopicElsewhereAndEscComesBack) {
  WriteHelp("@topic 1 rows=8 related=2\n" + NumberedLines(16, 8) + "@topic 2 rows=4\nrelated\n");
  // The second F1 goes to topic 2, which has no related topic. The first Esc closes only that
  // window, so PgDn reaches topic 1 again.
  PushLater({fake::key::F1, fake::key::F1, fake::key::Esc, fake::key::PgDn, fake::key::Esc});
  ShowHelp(1);
  // The outer window is at the bottom right; its parked cursor sends the
  // related topic to the top left.
  ExpectHelpWindow(AtKey(1), 0, 0, 8);
  EXPECT_EQ(AtKey(1).Text(2, 2, 7), "related");
  EXPECT_EQ(AtKey(1).Text(15, 38, 7), "line 1 ") << "the outer window stays below";
  EXPECT_EQ(Clicks(), 1) << "F1 in a topic without a related one";
  EXPECT_EQ(AtKey(3).Text(0, 0, 1), ".") << "the nested window is gone";
  EXPECT_EQ(AtKey(4).Text(15, 38, 7), "line 9 ") << "PgDn goes on with the outer topic";
}

TEST_F(HelpViewerTest, F1IsTheHotKeyOutsideHelpOnly) {
  WriteHelp("@topic 3 rows=4\nthree\n");
  HelpContext = 3;
  // ReadKey itself reads the first F1, which makes AtKey(1) the viewer's first image. The second
  // F1 and Esc go to the viewer, and x is the first key the caller gets.
  PushLater({fake::key::F1, fake::key::F1, fake::key::Esc, fake::key::Char('x')});
  EXPECT_EQ(ReadKey(), 'x');  // F1 never reaches the caller
  EXPECT_EQ(AtKey(1).Text(19, 38, 5), "three");
  EXPECT_EQ(Clicks(), 1) << "F1 inside the viewer is its own key";
  EXPECT_EQ(HelpContext, 3);
  EXPECT_EQ(HelpDepth, 0);
}

TEST_F(HelpViewerTest, NoHelpBeepsAndOtherKeysBeep) {
  WriteHelp("@topic 1 rows=4\none\n");
  ShowHelp(0);
  EXPECT_EQ(fake::ErrorBeeps(), 1);
  EXPECT_EQ(WindowStack, nullptr);
  ShowHelp(2);    // a topic the file does not have
  ShowHelp(700);  // beyond the file's index
  EXPECT_EQ(fake::ErrorBeeps(), 3);
  // The three calls above must return without waiting for a key, since none is queued.
  EXPECT_TRUE(fake::KeyMoments().empty());
  // q and Home add a beep each, 3 + 2 = 5, and Esc closes without one.
  PushLater({fake::key::Char('q'), fake::key::Home, fake::key::Esc});
  ShowHelp(1);
  EXPECT_EQ(fake::ErrorBeeps(), 5);
}

TEST_F(HelpViewerTest, AMissingFileSaysSoAndIsTriedAgain) {
  // A name the build does not provide either.
  SetHelpFile("NOHELP");
  // F1 serves as the any key here: it closes the message and opens no help.
  PushLater({fake::key::F1});
  ShowHelp(1);
  const ScreenImage& s = AtKey(0);
  EXPECT_EQ(s.Text(10, 27, 26), "Sorry, I couldn't find the");
  EXPECT_EQ(s.Text(12, 29, 22), "file of help messages.");
  EXPECT_EQ(s.Text(14, 28, 24), "Press ANYKEY to continue");
  EXPECT_EQ(WindowStack, nullptr);
  // A failed open leaves this false, and the next ShowHelp looks for the file again.
  EXPECT_FALSE(HelpOpened);

  const HelpCompileResult help = CompileHelpSource("@topic 1 rows=4\nfound now\n");
  WriteHostFile(drives_.Path('C', "NOHELP.DAT"), help.file);
  fake::RecordEveryKey();
  fake::PushLaterKey(fake::key::Esc);
  ShowHelp(1);
  EXPECT_EQ(AtKey(0).Text(19, 38, 9), "found now");
  EXPECT_TRUE(HelpOpened);
}

TEST_F(HelpViewerTest, DamagedFilesShowWhatTheyHold) {
  // Topic 1 points past the file's end; topic 2 has rows 0 (no topic);
  // topic 3 asks for 60 rows and has no end marker.
  std::string file(4 * 48, '\0');
  // An entry takes 5 bytes and starts at 5 times the topic number. Topic 1 has its first record,
  // 90, in byte 5 and its rows, 3, in byte 8, while the file has just 4 records.
  file[5] = 90, file[8] = 3;
  // Topic 3 starts at byte 15 with first record 1 and has its 60 rows in byte 18. Bytes 10 to 14,
  // topic 2, stay zero.
  file[15] = 1, file[18] = 60;
  // Record 1 starts at byte 48 with the length of its text, which follows.
  file[48] = 3;
  file.replace(49, 3, "abc");
  WriteHostFile(drives_.Path('C', "QUENTARO.DAT"), file);
  PushLater({fake::key::PgDn, fake::key::Esc, fake::key::PgDn, fake::key::Esc});
  ShowHelp(1);
  EXPECT_EQ(AtKey(0).Text(24, 64, 10), " Last Page") << "an empty page that ends the topic";
  ShowHelp(2);
  EXPECT_EQ(fake::KeyMoments().size(), 2u) << "rows 0: no window";
  ShowHelp(3);
  // The 60 rows are cut to what the screen can take. The index is 2 because topic 1 read two keys
  // and topic 2 none.
  ExpectHelpWindow(AtKey(2), 0, 36, 25);
  EXPECT_EQ(AtKey(2).Text(2, 38, 3), "abc");
  EXPECT_EQ(AtKey(2).Text(24, 64, 10), " Last Page");
}

}  // namespace
}  // namespace quentaro
