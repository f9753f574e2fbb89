/*
 * Tests of text output: inline codes, colours and palette, fills, region and cursor, saved output
 * states and the message line. A typical test fills the fake screen with known cells, sets globals
 * such as CurrentAttr, DisplayKind or the region, calls the writer, and compares the cells and
 * cursor read back from the fake. WriteAt, SetCursor and the region fills count from the region's
 * corner, while the fake reports screen rows and columns. MessageLineTest adds a painted bottom
 * row and a saved state, since a message must give back the output state and, once cleared, the
 * row.
 */
#include "screen/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/video.h"
#include "screen/keyboard.h"
#include "support/fake_platform.h"

namespace quentaro {
namespace {

using Attrs = std::vector<std::uint8_t>;

// A text with inline codes; std::string keeps the code 0.
template <typename... Parts>
std::string Codes(Parts... parts) {
  // Each part is appended on its own, so a char is one character even when it is 0, while a string
  // literal stops at its terminator.
  std::string text;
  ((text += parts), ...);
  return text;
}

class WriterTest : public FakePlatformTest {
 protected:
  // Entry n shows as attribute n on a colour display and as 0x80 | n on the
  // others, so every attribute tells where it came from.
  void NumberThePalette() {
    // Entry 39 becomes 0x27A7: 0x27 for colour, 0xA7 for the others. Entry 0 is left out.
    for (int n = 1; n < PaletteSize; ++n) {
      SetPaletteEntry(static_cast<std::uint8_t>(n), static_cast<ColorPair>((n << 8) | 0x80 | n));
    }
  }
};

// ---- Colours and palette ----

TEST_F(WriterTest, FittingByteFollowsTheDisplayKind) {
  struct Case {
    DisplayKindCode kind;
    ColorPair pair;
    TextAttr expected;
  };
  // The high byte of a pair is the colour attribute, the low byte the one for both other kinds:
  // 0x1F07 gives 0x1F or 0x07.
  const Case cases[] = {
      {Color, 0x1F07, 0x1F}, {Monochrome, 0x1F07, 0x07}, {BlackWhite, 0x1F07, 0x07},
      {Color, 0x4F70, 0x4F}, {Monochrome, 0x4F70, 0x70}, {BlackWhite, 0x4F70, 0x70},
  };
  for (const Case& c : cases) {
    DisplayKind = c.kind;
    SetColor(c.pair);
    EXPECT_EQ(CurrentAttr, c.expected) << int(c.kind) << " " << c.pair;
    // The entry keeps the whole pair, and the byte is chosen when the entry is selected.
    // CurrentAttr is cleared in between so that the value left by SetColor cannot pass for the
    // result.
    SetPaletteEntry(50, c.pair);
    CurrentAttr = 0;
    SelectColorEntry(50);
    EXPECT_EQ(CurrentAttr, c.expected);
  }
}

TEST_F(WriterTest, PaletteEntriesAndGroups) {
  SetPaletteEntry(12, 0x1234);
  EXPECT_EQ(GetPaletteEntry(12), 0x1234);
  SetPaletteEntry(11, 0x5555);
  // Group g covers entries 6g + 1 to 6g + 6, so group 1 is 7 to 12.
  SetPaletteGroup(1, 0x1111, 0x2222, 0x3333, 0x4444, 0, 0);
  EXPECT_EQ(GetPaletteEntry(6), 0x0707);  // not in group 1
  EXPECT_EQ(GetPaletteEntry(7), 0x1111);
  EXPECT_EQ(GetPaletteEntry(8), 0x2222);
  EXPECT_EQ(GetPaletteEntry(9), 0x3333);
  EXPECT_EQ(GetPaletteEntry(10), 0x4444);
  EXPECT_EQ(GetPaletteEntry(11), 0x5555);  // 0 leaves an entry alone
  EXPECT_EQ(GetPaletteEntry(12), 0x1234);
  // Only 97 to 99 of this group exist; the values for the other three have nowhere to go.
  SetPaletteGroup(16, 0x9999, 0x9999, 0x9999, 0x9999, 0x9999, 0x9999);  // entries 97..102
  EXPECT_EQ(GetPaletteEntry(97), 0x9999);
  EXPECT_EQ(GetPaletteEntry(99), 0x9999);
  // Entries above 99 do not exist.
  SetPaletteEntry(100, 0x1234);
  EXPECT_EQ(GetPaletteEntry(100), 0x0707);
}

// ---- WriteAt and the inline codes ----

struct InlineCase {
  const char* name;
  std::string text;
  TextAttr attrBefore;
  std::string chars;  // the first cells of row 0 afterwards
  // 0x42 is the attribute the screen is filled with, so it marks a cell whose attribute was not
  // changed.
  Attrs attrs;
  TextAttr attrAfter;
};

TEST_F(WriterTest, WriteAtWithEveryInlineCode) {
  // The bright codes work on bit 0x08 and the blink code on bit 0x80 of CurrentAttr: 0x10 becomes
  // 0x18, 0x07 becomes 0x87. KeepAttr sets CurrentAttr to 0, and with 0 characters are written
  // over the attributes already there. AttrOnly takes up one cell, painting its attribute and
  // leaving its character.
  const InlineCase cases[] = {
      {"plain", "AB", 0x07, "AB..", {0x07, 0x07, 0x42, 0x42}, 0x07},
      {"ColorCode7", Codes(ColorCode7, "x"), 0x07, "x.", {7, 0x42}, 7},
      {"ColorCode8", Codes(ColorCode8, "x"), 0x07, "x", {8}, 8},
      {"ColorCode9", Codes(ColorCode9, "x"), 0x07, "x", {9}, 9},
      {"ColorCode10", Codes(ColorCode10, "x"), 0x07, "x", {10}, 10},
      {"ColorCode11", Codes(ColorCode11, "x"), 0x07, "x", {11}, 11},
      {"ColorCode12", Codes(ColorCode12, "x"), 0x07, "x", {12}, 12},
      {"ColorCode13", Codes(ColorCode13, "x"), 0x07, "x", {13}, 13},
      {"BrightOn", Codes("a", BrightOn, "b"), 0x10, "ab", {0x10, 0x18}, 0x18},
      {"ColorCode6", Codes(ColorCode6, "x"), 0x07, "x", {6}, 6},
      {"BlinkToggle", Codes(BlinkToggle, "a", BlinkToggle, "b"), 0x07, "ab", {0x87, 0x07}, 0x07},
      {"BrightOff", Codes("a", BrightOff, "b"), 0x1F, "ab", {0x1F, 0x17}, 0x17},
      {"BrightToggle", Codes(BrightToggle, "a", BrightToggle, "b"), 0x17, "ab", {0x1F, 0x17}, 0x17},
      {"KeepAttr", Codes("a", KeepAttr, "b"), 0x17, "ab", {0x17, 0x42}, 0},
      {"ColorCode36", Codes(ColorCode36, "x"), 0x07, "x", {36}, 36},
      {"ColorCode37", Codes(ColorCode37, "x"), 0x07, "x", {37}, 37},
      {"ColorCode38", Codes(ColorCode38, "x"), 0x07, "x", {38}, 38},
      {"ColorCode39", Codes(ColorCode39, "x"), 0x07, "x", {39}, 39},
      {"ColorCode1", Codes(ColorCode1, "x"), 0x07, "x", {1}, 1},
      {"ColorCode2", Codes(ColorCode2, "x"), 0x07, "x", {2}, 2},
      {"ColorCode3", Codes(ColorCode3, "x"), 0x07, "x", {3}, 3},
      {"AttrOnly paints the attribute",
       Codes("a", AttrOnly, "b"),
       0x1E,
       "a.b",
       {0x1E, 0x1E, 0x1E},
       0x1E},
      {"LiteralNext shows a glyph",
       Codes(LiteralNext, '\x10', LiteralNext, '\x19', "!"),
       0x07,
       "\x10\x19!.",
       {0x07, 0x07, 0x07, 0x42},
       0x07},
      {"LiteralNext before itself",
       Codes(LiteralNext, LiteralNext),
       0x07,
       "\x1b.",
       {0x07, 0x42},
       0x07},
      {"LiteralNext before a colour code",
       Codes(LiteralNext, ColorCode1),
       0x07,
       "\x14",
       {0x07},
       0x07},
      {"trailing LiteralNext shows nothing",
       Codes("a", LiteralNext),
       0x07,
       "a.",
       {0x07, 0x42},
       0x07},
      {"codes that are characters",
       Codes('\x0a', '\x0d', '\x15', '\x16', '\x17', '\x1a', '\x1c', '\x1d', '\x1e', '\x1f'), 0x07,
       "\x0a\x0d\x15\x16\x17\x1a\x1c\x1d\x1e\x1f", Attrs(10, 0x07), 0x07},
      {"CurrentAttr 0 keeps every attribute", "xyz", 0, "xyz.", {0x42, 0x42, 0x42, 0x42}, 0},
      {"CurrentAttr 0 with AttrOnly changes nothing",
       Codes(AttrOnly, "b"),
       0,
       ".b",
       {0x42, 0x42},
       0},
  };
  for (const InlineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled anew for each case, as the dots show which cells the text left alone.
    fake::FillScreen('.', 0x42);
    NumberThePalette();
    CurrentAttr = c.attrBefore;
    WriteAt(0, 0, c.text);
    EXPECT_EQ(fake::Screen().Text(0, 0, static_cast<int>(c.chars.size())), c.chars);
    EXPECT_EQ(fake::Screen().Attrs(0, 0, static_cast<int>(c.attrs.size())), c.attrs);
    EXPECT_EQ(CurrentAttr, c.attrAfter);
    // The cursor stands after the last cell the text filled (the expected
    // characters end in untouched '.' cells).
    EXPECT_EQ(fake::CursorCol(), static_cast<int>(c.chars.find_last_not_of('.') + 1));
  }
}

TEST_F(WriterTest, InlineCodesUseTheMonochromeByte) {
  NumberThePalette();
  // Changing the kind after the palette is filled still works, because the byte is picked when the
  // code is met.
  DisplayKind = Monochrome;
  WriteAt(0, 0, Codes(ColorCode7, "a", ColorCode39, "b"));
  EXPECT_EQ(fake::Screen().Attrs(0, 0, 2), (Attrs{0x87, 0x80 | 39}));
}

TEST_F(WriterTest, AColourCodeStaysInForceForTheNextWrite) {
  NumberThePalette();
  // The code comes after the last character, so it colours nothing in this row and only leaves
  // CurrentAttr at 2.
  WriteAt(0, 0, Codes("a", ColorCode2));
  WriteAt(1, 0, "b");
  EXPECT_EQ(fake::AttrAt(0, 0), 0x07);
  EXPECT_EQ(fake::AttrAt(1, 0), 2);
}

TEST_F(WriterTest, WriteAtIsRegionRelativeAndClipsAtTheRightEdge) {
  fake::FillScreen('.', 0x07);
  // The region is rows 2 to 6, columns 10 to 29. Its column 15 is screen column 25, which leaves
  // five cells for the ten letters.
  SetRegion(2, 10, 5, 20);
  WriteAt(1, 15, "abcdefghij");
  EXPECT_EQ(fake::Screen().Text(3, 24, 8), ".abcde..");
  // The cursor stands one column right of the region's last column.
  EXPECT_EQ(fake::CursorRow(), 3);
  EXPECT_EQ(fake::CursorCol(), 30);
  int row = 0, col = 0;
  GetCursor(row, col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 20);
  // A negative column counts as a large unsigned one: nothing is written.
  WriteAt(2, -1, "zz");
  EXPECT_EQ(fake::Screen().Text(4, 8, 4), "....");
  // Rows are not clipped to the region.
  WriteAt(6, 0, "low");
  EXPECT_EQ(fake::Screen().Text(8, 10, 3), "low");
}

TEST_F(WriterTest, WriteAtNeverLeavesTheCellBuffer) {
  // Far outside the screen: nothing is written and nothing breaks.
  fake::FillScreen('.', 0x07);
  const std::string screenBefore = fake::Screen().Dump();
  std::vector<Attrs> attrsBefore;
  for (int row = 0; row < 25; ++row) attrsBefore.push_back(fake::ScreenRowAttrs(row));
  SetRegion(0, 0, 25, 80);
  WriteAt(-3, 0, "above");
  WriteAt(-1, 0, "just above");
  WriteAt(platform::MaxScreenRows, 0, "below");
  WriteAt(25, 0, "just below");
  CurrentAttr = 0x4E;
  WriteAt(-1, 0, Codes(ColorCode1, "x"));
  WriteAt(25, 0, "y");
  EXPECT_EQ(fake::Screen().Dump(), screenBefore);
  for (int row = 0; row < 25; ++row) EXPECT_EQ(fake::ScreenRowAttrs(row), attrsBefore[row]) << row;
  // This region reaches to column 99, so here the screen's own edge does the clipping: from column
  // 75 on, five digits fit.
  SetRegion(0, 70, 5, 30);
  WriteAt(0, 5, "0123456789");
  EXPECT_EQ(fake::Screen().Text(0, 75, 5), "01234");
}

TEST_F(WriterTest, VisibleLength) {
  struct Case {
    std::string text;
    int expected;
  };
  // Characters from 32 up count, and so does LiteralNext itself, whatever follows. Hence an
  // escaped glyph below 32 counts 1 and an escaped A counts 2. The byte 0xB0 must count even where
  // char is signed and makes it negative.
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {Codes(BrightOn, "F1", BrightOff, " Help"), 7},
      {Codes(LiteralNext, '\x18'), 1},  // the code 27 counts, the glyph below 32 does not
      {Codes(LiteralNext, "A"), 2},
      {Codes(ColorCode1, ColorCode2, AttrOnly), 0},
      {std::string(1, '\xb0'), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleLength(c.text), c.expected) << c.text;
}

TEST_F(WriterTest, WriteCentredByVisibleLength) {
  struct Case {
    const char* name;
    int regionWidth;
    std::string text;
    int firstColumn;  // -1: nothing written
  };
  // The column is (region width - visible length) / 2, rounded down: (80 - 3) / 2 = 38. A text
  // longer than the region is not cut but left out.
  const Case cases[] = {
      {"even", 80, "abcd", 38},
      {"odd room rounds down", 80, "abc", 38},
      {"codes take no room", 80, Codes(BrightOn, "ab", BrightOff), 39},
      {"arrow glyph as one cell", 80, Codes(LiteralNext, '\x1a'), 39},
      {"exactly the width", 10, "0123456789", 0},
      {"wider than the region", 10, "0123456789A", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FillScreen('.', 0x07);
    SetRegion(0, 0, 25, c.regionWidth);
    WriteCentred(3, c.text);
    const std::string row = fake::ScreenRowText(3);
    const std::size_t first = row.find_first_not_of('.');
    if (c.firstColumn < 0) {
      EXPECT_EQ(first, std::string::npos) << row;
    } else {
      EXPECT_EQ(first, static_cast<std::size_t>(c.firstColumn)) << row;
    }
  }
}

// ---- Recolouring and fills ----

TEST_F(WriterTest, RecolourMatchesOrPaintsAll) {
  fake::FillScreen('x', 0x07);
  fake::PutText(1, 2, "ab", 0x1F);
  SetRegion(1, 1, 10, 10);
  // Region cell 0,0 is screen cell 1,1, so the block is rows 1 to 2, columns 1 to 5. The match is
  // a colour pair too, and on this display its byte is 0x1F.
  Recolour(0, 0, 2, 5, 0x1F07, 0x4E00);  // only the 0x1F cells
  EXPECT_EQ(fake::Screen().Attrs(1, 0, 6), (Attrs{0x07, 0x07, 0x4E, 0x4E, 0x07, 0x07}));
  EXPECT_EQ(fake::Screen().Attrs(2, 1, 5), Attrs(5, 0x07));
  Recolour(1, 0, 1, 3, 0, 0x3000);  // match 0: every cell
  EXPECT_EQ(fake::Screen().Attrs(2, 0, 5), (Attrs{0x07, 0x30, 0x30, 0x30, 0x07}));
  EXPECT_EQ(fake::ScreenRowText(1), std::string(80, 'x').replace(2, 2, "ab"));
  Recolour(0, 0, 0, 5, 0, 0x7000);  // height 0: nothing
  Recolour(0, 0, 5, 0, 0, 0x7000);  // width 0: nothing
  EXPECT_EQ(fake::AttrAt(1, 1), 0x07);
}

TEST_F(WriterTest, RecolourSkipsCellsOutsideTheScreen) {
  fake::FillScreen(' ', 0x07);
  SetRegion(22, 77, 10, 10);
  // The block would run to row 31 and column 86; only rows 22 to 24 and columns 77 to 79 are on
  // the screen.
  Recolour(0, 0, 10, 10, 0, 0x7000);
  EXPECT_EQ(fake::Screen().Attrs(24, 76, 4), (Attrs{0x07, 0x70, 0x70, 0x70}));
  EXPECT_EQ(fake::AttrAt(25, 77), 0x07);  // below ScreenRows
  EXPECT_EQ(fake::AttrAt(23, 79), 0x70);
}

TEST_F(WriterTest, RecolourEntry) {
  fake::FillScreen(' ', 0x07);
  SetPaletteEntry(20, 0x1F00);
  SetPaletteEntry(21, 0x2E00);
  fake::PutText(0, 0, "a", 0x1F);
  // Works as Recolour does, with palette entry numbers in place of pairs. Entry 20 gives 0x1F,
  // which only the first cell holds.
  RecolourEntry(0, 0, 1, 3, 20, 21);
  EXPECT_EQ(fake::Screen().Attrs(0, 0, 3), (Attrs{0x2E, 0x07, 0x07}));
  RecolourEntry(0, 0, 1, 3, 0, 20);
  EXPECT_EQ(fake::Screen().Attrs(0, 0, 3), (Attrs{0x1F, 0x1F, 0x1F}));
}

TEST_F(WriterTest, FillRectClipsToTheScreenAndWritesAttributeZeroToo) {
  fake::FillScreen('.', 0x07);
  // WriteAt takes a CurrentAttr of 0 as leaving attributes alone; a fill writes it like any other
  // value.
  CurrentAttr = 0;
  // Five by five from 23,78 is cut to two rows and two columns.
  FillRect(23, 78, 5, 5, '#');
  EXPECT_EQ(fake::Screen().Text(23, 77, 3), ".##");
  EXPECT_EQ(fake::Screen().Text(24, 77, 3), ".##");
  EXPECT_EQ(fake::AttrAt(24, 79), 0);
  EXPECT_EQ(fake::CharAt(25, 78), '.');
  FillRect(0, 80, 1, 1, '#');  // nothing left after clipping
  FillRect(0, 0, 0, 10, '#');
  EXPECT_EQ(fake::CharAt(0, 0), '.');
}

TEST_F(WriterTest, RegionFillsClipToTheRegion) {
  fake::FillScreen('.', 0x07);
  SetRegion(5, 10, 4, 6);
  SetColor(0x1E00);
  // The region is rows 5 to 8, columns 10 to 15, so from its cell 2,4 only two rows and two
  // columns are left.
  FillInRegion(2, 4, 10, 10, '#');
  EXPECT_EQ(fake::Screen().Text(7, 10, 8), "....##..");
  EXPECT_EQ(fake::Screen().Text(8, 10, 8), "....##..");
  EXPECT_EQ(fake::CharAt(9, 14), '.');
  EXPECT_EQ(fake::AttrAt(7, 14), 0x1E);

  fake::FillScreen('.', 0x07);
  // The interior is the region less one cell on every side: rows 6 and 7, columns 11 to 14.
  FillInterior('+');
  EXPECT_EQ(fake::Screen().Text(5, 10, 6), "......");
  EXPECT_EQ(fake::Screen().Text(6, 10, 6), ".++++.");
  EXPECT_EQ(fake::Screen().Text(7, 10, 6), ".++++.");
  EXPECT_EQ(fake::Screen().Text(8, 10, 6), "......");
  ClearInterior();
  EXPECT_EQ(fake::Screen().Text(6, 10, 6), ".    .");

  fake::FillScreen('.', 0x07);
  // Moves the cursor off the corner first, so that its return there by ClearRegion can be seen.
  SetCursor(2, 2);
  ClearRegion();
  for (int r = 5; r < 9; ++r) EXPECT_EQ(fake::Screen().Text(r, 9, 8), ".      .");
  EXPECT_EQ(fake::CursorRow(), 5);
  EXPECT_EQ(fake::CursorCol(), 10);
  ClearInRegion(0, 0, 1, 1);
  EXPECT_EQ(fake::CharAt(5, 10), ' ');
}

// ---- Region, cursor and lines ----

TEST_F(WriterTest, SetRegionKeepsTheCursorAndSetsTheTextWindow) {
  fake::FillScreen('.', 0x07);
  // Each row starts with its own letter, row 2 with C and row 6 with G, so the moves below can be
  // read from column 0.
  for (int r = 0; r < 25; ++r)
    fake::PutText(r, 0, std::string(1, static_cast<char>('A' + r)), 0x07);
  fake::SetCursorPosition(4, 4);
  SetRegion(2, 0, 5, 10);  // rows 2..6, columns 0..9
  EXPECT_EQ(fake::CursorRow(), 4);
  EXPECT_EQ(fake::CursorCol(), 4);
  SetColor(0x3000);
  SetCursor(1, 0);  // screen row 3
  // Rows 3 to 5 move down one, and row 3 is blanked in the current attribute.
  InsertLine();
  EXPECT_EQ(fake::Screen().Text(2, 0, 2), "C.");
  EXPECT_EQ(fake::Screen().Text(3, 0, 2), "  ");
  EXPECT_EQ(fake::AttrAt(3, 0), 0x30);
  EXPECT_EQ(fake::Screen().Text(4, 0, 1), "D");
  EXPECT_EQ(fake::Screen().Text(6, 0, 1), "F");  // G dropped out of the region
  EXPECT_EQ(fake::Screen().Text(7, 0, 1), "H");
  EXPECT_EQ(fake::Screen().Text(3, 10, 2), "..");  // right of the region untouched
  // The cursor is still in row 3, so the blank row goes and D to F move up. G does not come back;
  // the region's bottom row is blank.
  DeleteLine();
  EXPECT_EQ(fake::Screen().Text(3, 0, 1), "D");
  EXPECT_EQ(fake::Screen().Text(5, 0, 1), "F");
  EXPECT_EQ(fake::Screen().Text(6, 0, 1), " ");
  EXPECT_EQ(fake::Screen().Text(7, 0, 1), "H");
}

TEST_F(WriterTest, CursorIsRegionRelative) {
  SetRegion(3, 7, 10, 10);
  SetCursor(2, 5);
  EXPECT_EQ(fake::CursorRow(), 5);
  EXPECT_EQ(fake::CursorCol(), 12);
  int row = 0, col = 0;
  GetCursor(row, col);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 5);
  // The cursor stays on its screen cell, so the same place now reads as 5,12 in place of 2,5.
  FullScreenRegion();
  GetCursor(row, col);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(col, 12);
  EXPECT_EQ(OutputRegion.height, 25);
  EXPECT_EQ(OutputRegion.width, 80);
}

TEST_F(WriterTest, CursorShapesByDisplayKind) {
  struct Case {
    DisplayKindCode kind;
    std::uint8_t shape;
    std::uint8_t start, end;
  };
  const Case cases[] = {
      {Monochrome, CursorUnderline, 12, 13},
      {Monochrome, CursorHalfBlock, 10, 13},
      {Monochrome, CursorBlock, 0, 13},
      {Monochrome, CursorHidden, 0x20, 0},
      {Color, CursorUnderline, 6, 7},
      {Color, CursorHalfBlock, 4, 7},
      {Color, CursorBlock, 0, 7},
      {Color, CursorHidden, 0x20, 0},
      {BlackWhite, CursorUnderline, 6, 7},
      {BlackWhite, CursorHalfBlock, 4, 7},
      {BlackWhite, CursorBlock, 0, 7},
      {BlackWhite, CursorHidden, 0x20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " shape " << int(c.shape));
    DisplayKind = c.kind;
    // SetCursorShape makes no platform call when the shape equals the remembered one, so a
    // different one is put there first.
    RememberedCursorShape = c.shape == CursorBlock ? CursorHidden : CursorBlock;
    SetCursorShape(c.shape);
    EXPECT_EQ(GetCursorShape(), c.shape);
    EXPECT_EQ(fake::CursorStartLine(), c.start);
    EXPECT_EQ(fake::CursorEndLine(), c.end);
  }
}

TEST_F(WriterTest, SettingTheSameCursorShapeMakesNoPlatformCall) {
  ASSERT_EQ(GetCursorShape(), CursorHidden);  // left so by the start-up
  const int calls = fake::CursorScanLineCalls();
  SetCursorShape(CursorHidden);
  EXPECT_EQ(fake::CursorScanLineCalls(), calls);
  SetCursorShape(CursorBlock);
  SetCursorShape(CursorBlock);
  EXPECT_EQ(fake::CursorScanLineCalls(), calls + 1);
  // An unknown number is ignored: no call is made and the remembered shape stays.
  SetCursorShape(7);  // no such shape
  EXPECT_EQ(GetCursorShape(), CursorBlock);
  EXPECT_EQ(fake::CursorScanLineCalls(), calls + 1);
}

// ---- The output-state ring ----

struct Snapshot {
  std::uint8_t shape;
  int row, col;  // region-relative
  TextAttr attr;
  std::int16_t top, left, height, width;
  // Compares every field, so one EXPECT_EQ covers the whole state.
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
  Snapshot s{};
  s.shape = GetCursorShape();
  GetCursor(s.row, s.col);
  s.attr = CurrentAttr;
  s.top = OutputRegion.top;
  s.left = OutputRegion.left;
  s.height = OutputRegion.height;
  s.width = OutputRegion.width;
  return s;
}

void MakeState(int k) {
  // The region comes first because SetCursor counts from its corner. Region, cursor and attribute
  // differ for each k, while the shape repeats after four.
  SetRegion(k, k + 1, 10 + k, 20 + k);
  SetCursor(k + 2, k + 3);
  SetCursorShape(static_cast<std::uint8_t>(k % 4));
  CurrentAttr = static_cast<TextAttr>(0x10 + k);
}

TEST_F(WriterTest, PushAndPopRestoreTheOutputState) {
  MakeState(1);
  const Snapshot before = Take();
  PushOutputState();
  MakeState(2);
  PopOutputState();
  EXPECT_EQ(Take(), before);
  EXPECT_EQ(OutputStateIndex, 0);
}

TEST_F(WriterTest, TheRingHoldsFourStates) {
  std::vector<Snapshot> pushed;
  for (int k = 1; k <= 5; ++k) {
    MakeState(k);
    pushed.push_back(Take());
    PushOutputState();
  }
  // A state unlike the five pushed ones, so that the first pop has something to restore.
  MakeState(9);
  // The fifth push overwrote the first: pops give 5, 4, 3, 2 and then 5 again.
  const int expected[] = {5, 4, 3, 2, 5};
  for (int k : expected) {
    PopOutputState();
    EXPECT_EQ(Take(), pushed[static_cast<std::size_t>(k - 1)]) << "state " << k;
  }
}

// ---- The message line ----

class MessageLineTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    fake::FillScreen('.', 0x07);
    baseRow = std::string(80, '-');
    // The bottom row has its own character and colour, so a message, the row around it and a full
    // restore can be told apart.
    fake::PutText(24, 0, baseRow, 0x30);
    SetPaletteEntry(4, 0x4F00);  // alert
    SetPaletteEntry(5, 0x2F00);  // note
    // The message row lies outside this region, and the cursor and colour set here are not the
    // message's own, so a missed restore would show.
    SetRegion(3, 4, 10, 20);
    SetCursor(1, 2);
    SetCursorShape(CursorUnderline);
    CurrentAttr = 0x1B;
    before = Take();
  }

  std::string baseRow;
  Snapshot before{};
};

TEST_F(MessageLineTest, SecondsDecideColourBeepAndWait) {
  struct Case {
    std::int16_t seconds;
    TextAttr attr;
    int beeps;
    // Milliseconds waited beyond the beep; 70 seconds give 70000 - 65536 = 4464.
    std::uint32_t delay;
    bool staysUp;
  };
  // Zero shows a quiet note in the colour of entry 5. The other values stand for alerts in the
  // colour of entry 4 with one beep: -1 leaves the text up, a positive number waits and then
  // restores the row.
  const Case cases[] = {
      {0, 0x2F, 0, 0, true},
      {-1, 0x4F, 1, 0, true},
      {2, 0x4F, 1, 2000, false},
      {70, 0x4F, 1, 70000 % 65536, false},  // the product is kept in 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    // Takes down the message of the case before. It comes ahead of ClearRecords so that nothing it
    // does is counted.
    ShowMessage("", 0);
    fake::ClearRecords();
    ShowMessage("Saved", c.seconds);
    EXPECT_EQ(fake::SoundPatterns(), c.beeps);
    // The triple beep waits 3 x 110 ms; the rest is the note's own wait.
    EXPECT_EQ(fake::TotalDelay() - 330u * static_cast<std::uint32_t>(c.beeps), c.delay);
    // One space is added on each side, which makes 7 cells: (80 - 7) / 2 = 36.
    const std::string shown = std::string(36, '-') + " Saved " + std::string(37, '-');
    if (c.staysUp) {
      EXPECT_EQ(fake::ScreenRowText(24), shown);
      EXPECT_EQ(fake::Screen().Attrs(24, 36, 7), Attrs(7, c.attr));
      EXPECT_EQ(fake::AttrAt(24, 35), 0x30);
      EXPECT_EQ(fake::AttrAt(24, 43), 0x30);
    } else {
      EXPECT_EQ(fake::ScreenRowText(24), baseRow);
      EXPECT_EQ(fake::Screen().Attrs(24), Attrs(80, 0x30));
    }
    EXPECT_EQ(Take(), before);
  }
}

TEST_F(MessageLineTest, TripleBeepTones) {
  // Its three tones of 110 ms are the 330 ms taken off the delay in the test before.
  ShowMessage("Careful", -1);
  ASSERT_EQ(fake::Tones().size(), 3u);
  for (const fake::Tone& t : fake::Tones()) {
    EXPECT_EQ(t.frequency, 2000);
    EXPECT_EQ(t.milliseconds, 110u);
  }
}

TEST_F(MessageLineTest, AnEmptyTextRestoresTheRow) {
  ShowMessage("First", 0);
  ShowMessage("A longer second message", 0);
  EXPECT_EQ(fake::ScreenRowText(24).find("First"), std::string::npos);
  // Gives back the row as it was before the first message; the second must not take the first as
  // its base.
  ShowMessage("", 0);
  EXPECT_EQ(fake::ScreenRowText(24), baseRow);
  EXPECT_EQ(fake::Screen().Attrs(24), Attrs(80, 0x30));
  EXPECT_EQ(Take(), before);
}

TEST_F(MessageLineTest, ARedrawnRowBecomesTheNewBase) {
  ShowMessage("First", 0);
  const std::string redrawn = std::string(80, '=');
  fake::PutText(24, 0, redrawn, 0x40);
  // The first cell now holds = in place of -, so the row is saved again before the text goes in.
  // Without that, the clearing call would bring back the old dashes.
  ShowMessage("Second", 0);
  ShowMessage("", 0);
  EXPECT_EQ(fake::ScreenRowText(24), redrawn);
}

// Another Part redraws the row with only the attributes, or only the
// characters, changed: either is a new base, since the first cell is
// compared as character and attribute.
TEST_F(MessageLineTest, AChangeOfOnlyTheAttributeOrOnlyTheCharacterIsANewBase) {
  ShowMessage("First", 0);
  // Cleared before repainting, so the row on the screen is the saved one again when the change is
  // made.
  ShowMessage("", 0);
  fake::PutText(24, 0, baseRow, 0x40);  // same characters, new colour
  ShowMessage("Second", 0);
  ShowMessage("", 0);
  EXPECT_EQ(fake::ScreenRowText(24), baseRow);
  EXPECT_EQ(fake::Screen().Attrs(24), Attrs(80, 0x40));

  const std::string redrawn(80, '~');
  fake::PutText(24, 0, redrawn, 0x40);  // same colour, new characters
  ShowMessage("Third", 0);
  ShowMessage("", 0);
  EXPECT_EQ(fake::ScreenRowText(24), redrawn);
  EXPECT_EQ(fake::Screen().Attrs(24), Attrs(80, 0x40));
}

TEST_F(MessageLineTest, ALeadingSpaceMeansNoAddedSpaces) {
  // Six cells, placed at (80 - 6) / 2 = 37, where a text without the leading space would get one
  // on each side.
  ShowMessage(" Ready", 0);
  EXPECT_EQ(fake::ScreenRowText(24), std::string(37, '-') + " Ready" + std::string(37, '-'));
}

TEST_F(MessageLineTest, InlineCodesWorkInMessages) {
  SetPaletteEntry(1, 0x1E00);
  // The closing space follows the code and so takes the new colour 0x1E, while the leading one has
  // the note's 0x2F.
  ShowMessage(Codes("a", ColorCode1, "b"), 0);
  // " a" + "b " is four cells, centred at column 38.
  EXPECT_EQ(fake::Screen().Text(24, 38, 4), " ab ");
  EXPECT_EQ(fake::Screen().Attrs(24, 38, 4), (Attrs{0x2F, 0x2F, 0x1E, 0x1E}));
  EXPECT_EQ(CurrentAttr, 0x1B);  // restored by the pop
}

}  // namespace
}  // namespace quentaro
