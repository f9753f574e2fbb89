/*
 * Opens message boxes on a fake screen and keyboard and compares what is drawn, and which key is
 * taken, with expectations worked out by hand. A box that waits for a key is gone when the call
 * returns, so its picture comes from the screens recorded as keys are read. With an empty key list
 * the call returns at once and leaves the window open, so those tests look at the live screen and
 * close the box themselves. One geometry record, checked by two shared helpers, ties the frame,
 * the text rows and the shadow together.
 */
#include "windows/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/keyboard.h"
#include "support/fake_platform.h"
#include "support/key_moments.h"
#include "windows/overlay.h"

namespace quentaro {
namespace {

using fake::ScreenImage;

class MessageBoxTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    InitWindows();
    // The shadow checks and the "closed again" checks look for exactly this dot and this
    // attribute, so the fill and those literals must change together.
    fake::FillScreen('.', 0x1E);
  }
  void TearDown() override {
    while (WindowStack != nullptr) CloseWindow();
    FakePlatformTest::TearDown();
  }
};

// Zero-based screen position, with sizes that include the frame. A box of {8, 25, 9, 30} ends at
// row 16 and column 54.
struct Box {
  int row, col, height, width;
};

// The single frame and the cleared interior of a box, in its two colours.
void ExpectSingleFrame(const ScreenImage& s, const Box& b, std::uint8_t frame, std::uint8_t body) {
  const int bottom = b.row + b.height - 1;
  const int right = b.col + b.width - 1;
  EXPECT_EQ(s.Ch(b.row, b.col), '\xDA');
  EXPECT_EQ(s.Ch(b.row, right), '\xBF');
  EXPECT_EQ(s.Ch(bottom, b.col), '\xC0');
  EXPECT_EQ(s.Ch(bottom, right), '\xD9');
  EXPECT_EQ(s.Text(b.row, b.col + 1, b.width - 2), std::string(b.width - 2, '\xC4'));
  EXPECT_EQ(s.Text(bottom, b.col + 1, b.width - 2), std::string(b.width - 2, '\xC4'));
  for (int r = b.row + 1; r < bottom; ++r) {
    EXPECT_EQ(s.Ch(r, b.col), '\xB3') << r;
    EXPECT_EQ(s.Ch(r, right), '\xB3') << r;
    EXPECT_EQ(s.Attr(r, b.col), frame) << r;
    EXPECT_EQ(s.Attr(r, right), frame) << r;
    // Text rows may hold colour codes; the blank rows and margins may not.
    const bool textRow = (r - b.row) % 2 == 0;
    // On a text row only the outermost interior cells are compared, because a brightness toggle
    // may recolour the cells between them.
    if (textRow) {
      EXPECT_EQ(s.Attr(r, b.col + 1), body) << r;
      EXPECT_EQ(s.Attr(r, right - 1), body) << r;
    } else {
      EXPECT_EQ(s.Attrs(r, b.col + 1, b.width - 2), std::vector<std::uint8_t>(b.width - 2, body))
          << r;
    }
  }
  EXPECT_EQ(s.Attrs(b.row, b.col, b.width), std::vector<std::uint8_t>(b.width, frame));
  // The shadow: the screen's own dots, recoloured.
  EXPECT_EQ(s.Ch(b.row + 1, right + 1), '.');
  EXPECT_EQ(s.Attr(b.row + 1, right + 1), 0x07);
  EXPECT_EQ(s.Attr(bottom + 1, b.col + 2), 0x07);
  // Pins where the lower shadow starts: two columns in from the left edge, so the cell one column
  // in must still have the fill colour.
  EXPECT_EQ(s.Attr(bottom + 1, b.col + 1), 0x1E);
}

// Expects the box's text rows (box rows 1 .. height-2, inside the frame).
void ExpectLines(const ScreenImage& s, const Box& b, const std::vector<std::string>& rows) {
  // Guards the indexing below. A fatal failure here leaves only this helper; the calling test goes
  // on.
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(b.height - 2));
  for (int i = 0; i < b.height - 2; ++i) {
    const std::string& want = rows[i];
    EXPECT_EQ(s.Text(b.row + 1 + i, b.col + 1, b.width - 2), want) << "box row " << i + 1;
  }
}

// Builds a blank row with the text laid over it. The column is zero-based inside the frame, one
// less than the box column, and column plus text length must stay within the width or the row
// would grow.
std::string Line(int width, int at, const std::string& text) {
  std::string line(width, ' ');
  line.replace(at, text.size(), text);
  return line;
}

TEST_F(MessageBoxTest, TheMissingHelpFileBox) {
  fake::RecordEveryKey();
  // Queued as a key that arrives once the box waits; one typed beforehand would be thrown away
  // while FlushTypeAhead is on.
  fake::PushLaterKey(fake::key::F(5));
  KeyPrompt("Sorry, I couldn't find the|file of help messages.", AnyKeyMarker);
  EXPECT_EQ(WindowDepth, 0);
  EXPECT_EQ(LastKeyChar, 0) << "an extended key closes it too";
  EXPECT_EQ(LastKeyScan, 0x3F);
  ASSERT_EQ(fake::KeyMoments().size(), 1u);

  const ScreenImage& s = fake::KeyMoments()[0].screen;
  // The longest line has 26 characters, so the width is 26 + 4 = 30 and the left column (80 - 30)
  // / 2 = 25. The continue line makes three lines, so the height is 2 * 3 + 3 = 9 and the top row
  // (25 - 9) / 2 = 8.
  const Box b{8, 25, 9, 30};
  ExpectSingleFrame(s, b, 0x47, 0x47);
  // Box columns 2, 4 and 3 are interior columns 1, 3 and 2.
  ExpectLines(s, b,
              {Line(28, 0, ""), Line(28, 1, "Sorry, I couldn't find the"), Line(28, 0, ""),
               Line(28, 3, "file of help messages."), Line(28, 0, ""),
               Line(28, 2, "Press ANYKEY to continue"), Line(28, 0, "")});
  EXPECT_EQ(fake::Screen().Row(8), std::string(80, '.')) << "closed again";
}

TEST_F(MessageBoxTest, TheSetNameBoxStaysOpenForItsField) {
  // The toggles count towards the width although they don't show: 26 + 3 = 29 characters give 33
  // columns, and (80 - 33) / 2 rounds down to column 23.
  const std::string text = std::string("Enter Name for Option Set ") + BrightToggle + "3" +
                           BrightToggle + "|....+....1....+....2";
  KeyPrompt(text, "");
  EXPECT_EQ(WindowDepth, 1);
  EXPECT_EQ(OutputRegion.top, 9);
  EXPECT_EQ(OutputRegion.left, 23);
  EXPECT_EQ(OutputRegion.height, 7);
  EXPECT_EQ(OutputRegion.width, 33);
  const ScreenImage s = fake::TakeScreen();
  const Box b{9, 23, 7, 33};
  ExpectSingleFrame(s, b, 0x47, 0x47);
  // 29 counted characters, 27 of them visible: centred at box column 3.
  EXPECT_EQ(s.Text(11, 26, 27), "Enter Name for Option Set 3");
  EXPECT_EQ(s.Attr(11, 51), 0x47);
  // The text starts at column 26 and the digit is its 27th visible character, so it stands at
  // column 52. The toggle flips the intensity bit: 0x47 becomes 0x4F.
  EXPECT_EQ(s.Attr(11, 52), 0x4F) << "the digit in the toggled brightness";
  EXPECT_EQ(s.Text(11, 53, 2), "  ");
  // The ruler at box row 4, column 6.
  EXPECT_EQ(s.Text(13, 29, 20), "....+....1....+....2");
  EXPECT_EQ(s.Ch(13, 28), ' ');
  EXPECT_EQ(s.Ch(13, 49), ' ');
  EXPECT_TRUE(fake::KeysRead().empty()) << "no key is waited for";
  CloseWindow();
  EXPECT_EQ(fake::Screen().Row(11), std::string(80, '.'));
}

TEST_F(MessageBoxTest, BoxGeometryFromTheText) {
  struct Case {
    const char* name;
    std::string text;
    Box box;
    std::vector<std::string> rows;  // inside the frame
  };
  // Each line takes a text row and a blank row, so the height is 2 * lines + 3, and the width is
  // the longest counted line plus 4. "One||" has two lines, hence height 7 and top row (25 - 7) /
  // 2 = 9; an empty text still counts as one line, hence 5 by 4.
  const Case cases[] = {
      {"one line", "One", {10, 36, 5, 7}, {"     ", " One ", "     "}},
      {"a closing bar is not doubled", "One|", {10, 36, 5, 7}, {"     ", " One ", "     "}},
      {"two bars give an empty last line",
       "One||",
       {9, 36, 7, 7},
       {"     ", " One ", "     ", "     ", "     "}},
      {"empty text", "", {10, 38, 5, 4}, {"  ", "  ", "  "}},
      {"a lone bar", "|", {10, 38, 5, 4}, {"  ", "  ", "  "}},
      {"lines of different lengths",
       "ab|abcdef|abc",
       {8, 35, 9, 10},
       {"        ", "   ab   ", "        ", " abcdef ", "        ", "  abc   ", "        "}},
      // Five counted characters, three of them visible: the box is as wide as
      // five, the line is centred by three.
      {"colour codes widen the box",
       std::string("A") + BrightToggle + "B" + BrightToggle + "C",
       {10, 35, 5, 9},
       {"       ", "  ABC  ", "       "}},
  };
  for (const Case& c : cases) {
    KeyPrompt(c.text, "");
    ASSERT_EQ(WindowDepth, 1) << c.name;
    EXPECT_EQ(OutputRegion.top, c.box.row) << c.name;
    EXPECT_EQ(OutputRegion.left, c.box.col) << c.name;
    EXPECT_EQ(OutputRegion.height, c.box.height) << c.name;
    EXPECT_EQ(OutputRegion.width, c.box.width) << c.name;
    const ScreenImage s = fake::TakeScreen();
    ExpectSingleFrame(s, c.box, 0x47, 0x47);
    ExpectLines(s, c.box, c.rows);
    CloseWindow();
    // The bytes hold characters and attributes together, so finding nothing but the dot and 0x1E
    // means the whole screen came back, not just the box's area.
    EXPECT_EQ(fake::TakeScreen().bytes.find_first_not_of(".\x1E"), std::string::npos) << c.name;
  }
}

// Four lines of 63 characters fill the 255 characters of the text, so the
// closing bar no longer fits: the end of the text still ends the last line.
TEST_F(MessageBoxTest, AFullTextWithoutRoomForTheClosingBar) {
  std::string text;
  // Three bars and 4 * 63 letters make exactly 255, which leaves no bar after the last line.
  for (char c : std::string("ABCD")) text += std::string(63, c) + (c == 'D' ? "" : "|");
  ASSERT_EQ(text.size(), 255u);
  KeyPrompt(text, "");
  EXPECT_EQ(OutputRegion.height, 11);
  EXPECT_EQ(OutputRegion.width, 67);
  const ScreenImage s = fake::TakeScreen();
  for (int i = 0; i < 4; ++i) {
    // The box is 67 wide and starts at column 6, so its text begins at column 8; the lines are two
    // rows apart because of the blank rows between them.
    EXPECT_EQ(s.Text(OutputRegion.top + 2 + 2 * i, 8, 63), std::string(63, "ABCD"[i])) << i;
  }
  CloseWindow();
}

TEST_F(MessageBoxTest, KeysThatCloseTheBox) {
  using namespace fake::key;
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::uint16_t> typed;  // typed once the box waits
    std::uint8_t lastChar;
    std::uint8_t lastScan;
    std::size_t keysLeft;
  };
  // Refused keys are used up and the first accepted one stops the reading. With "YN" and x, Up, y,
  // n the first two are dropped, y closes the box and n is left, hence one key. Letters match in
  // either case and are reported in upper case.
  const Case cases[] = {
      {"y among YN", "YN", {Char('x'), Up, Char('y'), Char('n')}, 'Y', 0x15, 1},
      {"N among YN", "YN", {Enter, Char('N')}, 'N', 0x31, 0},
      {"a lower-case key list", "yn", {Char('q'), Char('n')}, 'N', 0x31, 0},
      {"space only", " ", {Char('a'), Enter, Esc, Char(' '), Char('x')}, ' ', 0x39, 1},
      {"any key: an arrow", std::string(AnyKeyMarker), {Up, Char('x')}, 0, 0x48, 1},
      {"any key: a letter", std::string(AnyKeyMarker), {Char('a')}, 'A', 0x1E, 0},
      {"digits", "12", {Char('3'), Char('2')}, '2', 0x03, 0},
  };
  for (const Case& c : cases) {
    // Drops the key a previous case may have left unread, which would otherwise spoil this case's
    // count.
    fake::ClearKeys();
    for (std::uint16_t word : c.typed) fake::PushLaterKey(word);
    MessageBox("Question?", c.keys, 0x1F07, 0x1F07);
    EXPECT_EQ(WindowDepth, 0) << c.name;
    EXPECT_EQ(LastKeyChar, c.lastChar) << c.name;
    EXPECT_EQ(LastKeyScan, c.lastScan) << c.name;
    EXPECT_EQ(fake::KeysLeft(), c.keysLeft) << c.name;
    EXPECT_EQ(fake::FallbackReads(), 0) << c.name;
  }
  EXPECT_EQ(fake::SoundPatterns(), 0) << "refused keys make no sound";
}

TEST_F(MessageBoxTest, TheContinueLineOfEachSpecialKeyList) {
  struct Case {
    std::string keys;
    std::uint16_t closing;
    std::string line;
  };
  const Case cases[] = {
      {std::string(AnyKeyMarker), fake::key::Esc, "Press ANYKEY to continue"},
      {" ", fake::key::Char(' '), "Press SPACEBAR to continue"},
  };
  for (const Case& c : cases) {
    fake::RecordEveryKey();
    fake::PushLaterKey(c.closing);
    KeyPrompt("Done.", c.keys);
    ASSERT_EQ(fake::KeyMoments().size(), 1u);
    const ScreenImage& s = fake::KeyMoments()[0].screen;
    // The continue line is longer than "Done.", so it sets the width: 24 characters give 28
    // columns, starting at column 26.
    const int width = static_cast<int>(c.line.size()) + 4;
    const Box b{9, (80 - width) / 2, 7, width};
    ExpectSingleFrame(s, b, 0x47, 0x47);
    EXPECT_EQ(s.Text(b.row + 4, b.col + 2, width - 4), c.line);
    EXPECT_EQ(s.Text(b.row + 2, b.col + (width - 5) / 2, 5), "Done.");
  }
}

TEST_F(MessageBoxTest, TypedAheadKeysDoNotAnswer) {
  fake::PushKeys("y");
  fake::PushLaterKeys("n");
  KeyPrompt("Sure?", "YN");
  EXPECT_EQ(LastKeyChar, 'N');

  // The same two keys now give the other answer: y is no longer flushed when the box opens, so it
  // is read before n.
  FlushTypeAhead = false;  // "/NOF"
  fake::PushKeys("y");
  fake::PushLaterKeys("n");
  KeyPrompt("Sure?", "YN");
  EXPECT_EQ(LastKeyChar, 'Y');
}

// A hot key of the box's own depth that shows a box of its own, as the help
// viewer does over a question.
int BoxHotKeyCalls = 0;
void BoxOverTheBox(std::uint8_t&, bool& consumed) {
  // This test has to come first, since the inner prompt overwrites LastKeyScan with the key that
  // closes it.
  if (LastKeyScan != 0x3C) return;  // F2
  ++BoxHotKeyCalls;
  KeyPrompt("Help!", AnyKeyMarker);
  consumed = true;
}

TEST_F(MessageBoxTest, HotKeysOfTheBoxDepthActWhileItWaits) {
  BoxHotKeyCalls = 0;
  AddHotKey(BoxOverTheBox, 1);  // the depth of the next window
  const std::string before = fake::TakeScreen().bytes;
  fake::RecordEveryKey();
  // F2 opens the inner box, q closes that one, and y answers the question beneath.
  for (std::uint16_t key : {fake::key::F(2), fake::key::Char('q'), fake::key::Char('y')}) {
    fake::PushLaterKey(key);
  }
  KeyPrompt("Sure?", "YN");
  EXPECT_EQ(BoxHotKeyCalls, 1);
  EXPECT_EQ(LastKeyChar, 'Y') << "the key that closed the inner box did not count";
  EXPECT_EQ(fake::KeysLeft(), 0u);
  // The question was back on the screen when y was typed.
  const fake::ScreenImage& atY = fake::KeyMoments().back().screen;
  // "Sure?" needs a 9-column box at (10, 35), which puts its text two rows down and two columns
  // in.
  EXPECT_EQ(atY.Text(12, 37, 5), "Sure?");
  EXPECT_EQ(fake::TakeScreen().bytes, before);
  EXPECT_EQ(WindowDepth, 0);
}

TEST_F(MessageBoxTest, KeyPromptTakesTheMessageColoursOfTheMoment) {
  struct Case {
    DisplayKindCode kind;
    std::uint8_t frame;
    std::uint8_t body;
  };
  // The high byte of a colour pair serves the colour display, the low byte the other two: 0x1E70
  // gives a frame of 0x1E or 0x70.
  const Case cases[] = {{Color, 0x1E, 0x2F}, {Monochrome, 0x70, 0x0F}, {BlackWhite, 0x70, 0x0F}};
  for (const Case& c : cases) {
    DisplayKind = c.kind;
    SetMessageColors(0x1E70, 0x2F0F);
    KeyPrompt("Hi", "");
    ExpectSingleFrame(fake::TakeScreen(), {10, 37, 5, 6}, c.frame, c.body);
    EXPECT_EQ(CurrentAttr, c.body);
    CloseWindow();
  }
}

}  // namespace
}  // namespace quentaro
