/*
 * Checks that opening a window saves the screen and the state around it, draws frame, shadow and
 * title, and that closing puts it all back. Restoring is tested by comparing snapshots taken just
 * before a window opens and just after it closes. Drawing is tested against a separate model that
 * works out each cell of the 25 by 80 screen from the screen before. The frame style and the
 * shadow skip are set ahead of OpenWindow and used up by it, so their order relative to that call
 * matters. The last tests follow the chain of exit procedures.
 */
#include "windows/overlay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/program.h"
#include "platform/video.h"
#include "screen/display.h"
#include "screen/field_editor.h"
#include "screen/keyboard.h"
#include "support/fake_platform.h"
#include "support/key_moments.h"

namespace quentaro {
namespace {

using fake::ScreenImage;

class OverlayTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    InitWindows();
  }
  // Several tests end with windows still open, so the stack is emptied while the fake platform is
  // still set up.
  void TearDown() override {
    while (WindowStack != nullptr) CloseWindow();
    FakePlatformTest::TearDown();
  }
};

// Every cell a different character, so that a moved, kept or cleared cell
// shows.
void FillWithPattern() {
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      // Letters step by one along a row and by seven down a column, so a shift by one row or one
      // column changes what each cell shows: (0, 0) is 'a', (0, 1) is 'b' and (1, 0) is 'h'.
      fake::PutText(r, c, std::string(1, static_cast<char>('a' + (r * 7 + c) % 26)), 0x1E);
    }
  }
}

// The state a window must put back on closing. Equality is checked field by field in ExpectSame,
// so a new field needs a line there and in Take.
struct Snapshot {
  std::string screen;
  RegionRect region;
  int cursorRow;
  int cursorCol;
  std::uint8_t shape;
  TextAttr attr;
  ColorPair palette[12];
  std::int16_t help;
  std::int16_t fieldExit;
  std::int16_t fieldEntry;
};

Snapshot Take() {
  Snapshot s;
  s.screen.assign(reinterpret_cast<const char*>(platform::ScreenBuffer), SavedScreenBytes);
  s.region = OutputRegion;
  GetCursor(s.cursorRow, s.cursorCol);
  s.shape = GetCursorShape();
  s.attr = CurrentAttr;
  // Palette entry n lands in element n - 1. The copy starts at entry 1 and ends at entry 12, the
  // range a window saves.
  std::memcpy(s.palette, &Palette[1], sizeof s.palette);
  s.help = HelpContext;
  s.fieldExit = FieldExitCode;
  s.fieldEntry = FieldEntryCode;
  return s;
}

// The step only labels failures, so that a mismatch can be traced to its nesting level or case.
void ExpectSame(const Snapshot& a, const Snapshot& b, int step) {
  EXPECT_EQ(a.screen, b.screen) << "step " << step;
  EXPECT_EQ(a.region.top, b.region.top) << step;
  EXPECT_EQ(a.region.left, b.region.left) << step;
  EXPECT_EQ(a.region.height, b.region.height) << step;
  EXPECT_EQ(a.region.width, b.region.width) << step;
  EXPECT_EQ(a.cursorRow, b.cursorRow) << step;
  EXPECT_EQ(a.cursorCol, b.cursorCol) << step;
  EXPECT_EQ(a.shape, b.shape) << step;
  EXPECT_EQ(a.attr, b.attr) << step;
  EXPECT_EQ(0, std::memcmp(a.palette, b.palette, sizeof a.palette)) << step;
  EXPECT_EQ(a.help, b.help) << step;
  EXPECT_EQ(a.fieldExit, b.fieldExit) << step;
  EXPECT_EQ(a.fieldEntry, b.fieldEntry) << step;
}

TEST_F(OverlayTest, ThreeNestedWindowsRestoreStepByStep) {
  Snapshot before[3];
  for (int i = 0; i < 3; ++i) {
    // Each level changes everything a window saves before the next opens,
    // and writes outside its own rectangle too.
    fake::PutText(20 + i, 0, "level " + std::to_string(i), 0x1E);
    fake::PutText(24, 70 + i, "*", 0x2A);
    SetCursorShape(static_cast<std::uint8_t>(i + 1));
    SetCursor(i, i + 1);
    for (int n = 1; n <= 12; ++n) {
      // Each level and entry gets a value of its own, from 0x0001 for level 0, entry 1 to 0x200C
      // for level 2, entry 12, so a mix-up of levels or entries shows.
      SetPaletteEntry(static_cast<std::uint8_t>(n), static_cast<ColorPair>(0x1000 * i + n));
    }
    HelpContext = static_cast<std::int16_t>(i + 10);
    FieldExitCode = static_cast<std::int16_t>(100 + i);
    FieldEntryCode = static_cast<std::int16_t>(200 + i);
    SetColor(static_cast<ColorPair>(0x3000 + i * 0x100));
    // Must be the last thing before OpenWindow; a later change would be saved by the window but be
    // absent from the expectation.
    before[i] = Take();
    // The rectangles start at (2, 5), (5, 9) and (8, 13), so each overlaps the one before and the
    // saved screens must come back in the right order.
    OpenWindow(2 + i * 3, 5 + i * 4, 8, 30, "Box", 0x1F07, 0x4707);
    EXPECT_EQ(WindowDepth, i + 1);
    // The window's region is its rectangle, the cursor is relative to it.
    EXPECT_EQ(OutputRegion.top, 2 + i * 3);
    EXPECT_EQ(OutputRegion.left, 5 + i * 4);
  }
  FillWithPattern();  // the innermost window writes over the whole screen
  // Windows close last in, first out. Closing the window of level i must bring back before[i] and
  // leave i windows open.
  for (int i = 2; i >= 0; --i) {
    CloseWindow();
    ExpectSame(Take(), before[i], i);
    EXPECT_EQ(WindowDepth, i);
  }
  EXPECT_EQ(WindowStack, nullptr);
}

TEST_F(OverlayTest, PaletteEntriesOutsideOneToTwelveAreNotSaved) {
  OpenWindow(2, 2, 5, 10, "", 0x1F07, 0x1F07);
  SetPaletteEntry(0, 0x1111);
  SetPaletteEntry(13, 0x2222);
  // Entry 12 is the last one saved, so this value must be gone after closing, while those of
  // entries 0 and 13 on either side of the range stay.
  SetPaletteEntry(12, 0x3333);
  CloseWindow();
  EXPECT_EQ(GetPaletteEntry(0), 0x1111);
  EXPECT_EQ(GetPaletteEntry(13), 0x2222);
  EXPECT_NE(GetPaletteEntry(12), 0x3333);
}

// ---- Frames and shadows ----

struct Shadow {
  bool on;
  char fill;  // 0: the cells keep their characters
  std::uint8_t attr;
};

struct WindowCase {
  const char* name;
  int row, col, height, width;
  FrameStyle frame;
  DisplayKindCode kind;
  Shadow shadow;
};

// The screen that a window drawn over `before` must give, cell by cell: the
// frame (bottom characters last, as a one-row window shows), the cleared
// interior, the two shadow strips, and every other cell untouched.
fake::Cell ExpectedCell(const ScreenImage& before, const WindowCase& w, std::uint8_t frameAttr,
                        std::uint8_t bodyAttr, int r, int c) {
  // Only the first character of a style decides whether there is a frame, so "none" and "N" act
  // alike. At counts from 1: parts 1 to 3 are the top, 4 and 5 the sides, 6 to 8 the bottom.
  const bool framed = w.frame.At(1) != 'N' && w.frame.At(1) != 'n';
  const int bottom = w.row + w.height - 1;
  const int right = w.col + w.width - 1;
  const bool inside = r >= w.row && r <= bottom && c >= w.col && c <= right;
  // The interior is cleared for unframed windows too. Their outermost ring is not: it falls
  // through to the last return and keeps what was beneath.
  const bool interior = r > w.row && r < bottom && c > w.col && c < right;
  if (interior) return {' ', bodyAttr};
  if (inside && framed) {
    const auto part = [&](int i) { return static_cast<char>(w.frame.At(i)); };
    char ch;
    // Bottom is tested before top because a one-row window has both on the same row, and there the
    // bottom parts are the ones that show.
    if (r == bottom) {
      ch = c == w.col ? part(6) : c == right ? part(8) : part(7);
    } else if (r == w.row) {
      ch = c == w.col ? part(1) : c == right ? part(3) : part(2);
    } else {
      ch = c == w.col ? part(4) : part(5);
    }
    return {ch, w.height == 1 ? bodyAttr : frameAttr};
  }
  // For a window of {3, 10, 6, 20} the right strip covers columns 30 and 31 in rows 4 to 9, and
  // the lower strip row 9 from column 12 to 31. Parts beyond the screen need no clipping here, as
  // the caller asks only for cells on the screen.
  const bool shadowed = (c >= right + 1 && c <= right + 2 && r >= w.row + 1 && r <= bottom + 1) ||
                        (r == bottom + 1 && c >= w.col + 2 && c <= right + 2);
  if (framed && w.shadow.on && shadowed) {
    return {w.shadow.fill != 0 ? w.shadow.fill : before.Ch(r, c), w.shadow.attr};
  }
  return {before.Ch(r, c), before.Attr(r, c)};
}

void ExpectWindowDrawn(const ScreenImage& before, const WindowCase& w, std::uint8_t frameAttr,
                       std::uint8_t bodyAttr) {
  const ScreenImage now = fake::TakeScreen();
  int wrong = 0;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const fake::Cell want = ExpectedCell(before, w, frameAttr, bodyAttr, r, c);
      if (now.Ch(r, c) != want.ch || now.Attr(r, c) != want.attr) {
        // A misplaced window can spoil hundreds of cells, so only the first five are described;
        // the total and a dump of the screen follow.
        if (++wrong <= 5) {
          ADD_FAILURE() << w.name << ": cell (" << r << ", " << c << ") is "
                        << int(static_cast<unsigned char>(now.Ch(r, c))) << "/"
                        << int(now.Attr(r, c)) << ", expected "
                        << int(static_cast<unsigned char>(want.ch)) << "/" << int(want.attr);
        }
      }
    }
  }
  if (wrong > 0) ADD_FAILURE() << w.name << ": " << wrong << " cells differ\n" << now.Dump();
}

TEST_F(OverlayTest, FramesShadowsAndScreenEdges) {
  const FrameStyle custom = "ABCDEFGH";
  const FrameStyle none = "none";
  const FrameStyle noneUpper = "N";
  const Shadow recolour{true, 0, 0x07};
  const Shadow filled{true, '\xB1', 0x70};
  const Shadow off{false, 0, 0};
  const WindowCase cases[] = {
      {"double top frame", 3, 10, 6, 20, DoubleTopFrame, Color, recolour},
      {"single frame, monochrome", 3, 10, 6, 20, SingleFrame, Monochrome, recolour},
      {"a style of one's own", 8, 30, 4, 5, custom, BlackWhite, recolour},
      {"at the right edge", 5, 70, 6, 10, DoubleTopFrame, Color, recolour},
      {"one column short of the right edge", 5, 69, 6, 10, DoubleTopFrame, Color, recolour},
      {"at the bottom edge", 19, 10, 6, 20, DoubleTopFrame, Color, recolour},
      {"in the bottom right corner", 20, 75, 5, 5, DoubleTopFrame, Color, recolour},
      {"the whole screen", 0, 0, 25, 80, DoubleTopFrame, Color, recolour},
      {"reaching past both edges", 21, 74, 8, 10, DoubleTopFrame, Color, recolour},
      {"filled shadow", 3, 10, 6, 20, DoubleTopFrame, Color, filled},
      {"filled shadow at the right edge", 5, 70, 6, 10, SingleFrame, Color, filled},
      {"filled shadow at the bottom edge", 19, 10, 6, 20, SingleFrame, Color, filled},
      {"shadows off", 3, 10, 6, 20, DoubleTopFrame, Color, off},
      {"height 1", 5, 10, 1, 20, DoubleTopFrame, Color, recolour},
      {"height 1, single frame", 12, 0, 1, 30, SingleFrame, Color, recolour},
      {"unframed, n", 3, 10, 6, 20, none, Color, recolour},
      {"unframed, N", 3, 10, 6, 20, noneUpper, Color, filled},
  };
  for (const WindowCase& w : cases) {
    // Each case starts from a fresh platform and freshly set up modules, so no shadow setting,
    // frame style or display kind carries over from the case before.
    fake::Reset();
    InitScreen();
    InitWindows();
    DisplayKind = w.kind;
    // Both halves of the pair are equal, so the expected shadow attribute is the same on colour
    // and monochrome displays.
    SetShadow(w.shadow.on, w.shadow.fill, w.shadow.fill != 0 ? 0x7070 : 0x0707);
    FillWithPattern();
    const ScreenImage before = fake::TakeScreen();
    WindowFrame = w.frame;
    OpenWindow(w.row, w.col, w.height, w.width, "", 0x1F70, 0x4E0F);
    const bool colour = w.kind == Color;
    // From the pairs 0x1F70 and 0x4E0F a colour display takes the high bytes, the others the low
    // ones.
    ExpectWindowDrawn(before, w, colour ? 0x1F : 0x70, colour ? 0x4E : 0x0F);
    // The region keeps the rectangle as given, even where it leaves the screen: {21, 74, 8, 10}
    // still reports height 8 and width 10.
    EXPECT_EQ(OutputRegion.top, w.row) << w.name;
    EXPECT_EQ(OutputRegion.left, w.col) << w.name;
    EXPECT_EQ(OutputRegion.height, w.height) << w.name;
    EXPECT_EQ(OutputRegion.width, w.width) << w.name;
    EXPECT_EQ(CurrentAttr, colour ? 0x4E : 0x0F) << w.name;
    // The style holds for one window; opening it has already put the default back.
    EXPECT_TRUE(WindowFrame == DoubleTopFrame) << w.name;
    CloseWindow();
    EXPECT_EQ(fake::TakeScreen().bytes, before.bytes) << w.name;
  }
}

TEST_F(OverlayTest, UnframedWindowsShowNoTitle) {
  for (const char* frame : {"n", "N", "nothing"}) {
    FillWithPattern();
    const ScreenImage before = fake::TakeScreen();
    WindowFrame = frame;
    OpenWindow(3, 10, 6, 20, " Title ", 0x1F07, 0x4E07);
    const ScreenImage now = fake::TakeScreen();
    // Row 3 is where a title would stand. It must be unchanged across the whole screen, while the
    // interior row below it is cleared.
    EXPECT_EQ(now.Text(3, 0, 80), before.Text(3, 0, 80)) << frame;
    EXPECT_EQ(now.Attrs(3, 0, 80), before.Attrs(3, 0, 80)) << frame;
    EXPECT_EQ(now.Text(4, 11, 18), std::string(18, ' ')) << frame;
    CloseWindow();
  }
}

TEST_F(OverlayTest, Titles) {
  // A top line: the corners around the edge character and a text at a column.
  const auto top = [](std::string corners, char edge, int width, int at, std::string text) {
    // The two characters of the corners string are the left and the right corner, with width - 2
    // edge characters between them.
    std::string line = corners.substr(0, 1) + std::string(width - 2, edge) + corners.substr(1, 1);
    return line.replace(at, text.size(), text);
  };
  const std::string dbl = "\xD5\xB8";
  const std::string sgl = "\xDA\xBF";
  struct Case {
    const char* name;
    FrameStyle frame;
    int width;
    std::string title;
    std::string topRow;  // the window's top line
  };
  // An undecorated title gains a triangle on either side before it is centred: 13 characters
  // become 15, and (21 - 15) / 2 gives column 3. "abc" takes 5 of 12 columns, leaving 3 on the
  // left and 4 on the right. A title that doesn't fit with its triangles is dropped, not cut: "Too
  // long!" would need 11 of 10 columns.
  const Case cases[] = {
      {"decorated and centred", DoubleTopFrame, 21, " Option Menu ",
       top(dbl, '\xCD', 21, 3, "\x10 Option Menu \x11")},
      {"odd room: the extra column goes right", DoubleTopFrame, 12, "abc",
       top(dbl, '\xCD', 12, 3,
           "\x10"
           "abc\x11")},
      {"already decorated with the top edge", DoubleTopFrame, 21, "\xCD[ Mine ]\xCD",
       top(dbl, '\xCD', 21, 5, "\xCD[ Mine ]\xCD")},
      {"the top edge of another style does not count", SingleFrame, 12, "\xCD",
       top(sgl, '\xC4', 12, 4, "\x10\xCD\x11")},
      {"single frame decorated with its own edge", SingleFrame, 12, "\xC4x\xC4",
       top(sgl, '\xC4', 12, 4, "\xC4x\xC4")},
      {"longer than the frame", DoubleTopFrame, 10, "Too long!", top(dbl, '\xCD', 10, 0, "")},
      {"empty", DoubleTopFrame, 10, "", top(dbl, '\xCD', 10, 0, "")},
  };
  for (const Case& c : cases) {
    fake::FillScreen('.', 0x07);
    WindowFrame = c.frame;
    OpenWindow(2, 10, 5, c.width, c.title, 0x1F07, 0x4E07);
    EXPECT_EQ(fake::Screen().Text(2, 10, c.width), c.topRow) << c.name;
    EXPECT_EQ(fake::Screen().Attrs(2, 10, c.width), std::vector<std::uint8_t>(c.width, 0x1F))
        << c.name;
    // The cell just right of the window still shows the background, so no title has run over the
    // corner.
    EXPECT_EQ(fake::Screen().Text(2, 10 + c.width, 1), ".") << c.name;
    CloseWindow();
  }
}

TEST_F(OverlayTest, ATitleWithColourCodesIsCentredByWhatShows) {
  fake::FillScreen('.', 0x07);
  // The toggles take no room: (20 - 5) / 2 = 7 columns from the window's left edge at 10 gives
  // screen column 17.
  OpenWindow(2, 10, 5, 20, std::string("ab") + BrightToggle + "c" + BrightToggle, 0x1F07, 0x4E07);
  // Five visible cells (with the triangles) in 20: from column 7 on.
  EXPECT_EQ(fake::Screen().Text(2, 17, 5),
            "\x10"
            "abc\x11");
  // The first toggle flips the intensity bit for "c", 0x1F to 0x17, and the second flips it back
  // before the closing triangle.
  EXPECT_EQ(fake::Screen().Attrs(2, 17, 5),
            (std::vector<std::uint8_t>{0x1F, 0x1F, 0x1F, 0x17, 0x1F}));
}

TEST_F(OverlayTest, SkipNextShadowAndSingleFrameLastOneWindow) {
  fake::FillScreen('.', 0x1E);
  // Samples one cell of each strip. For a window at (1, 1) of 4 by 10 these are (2, 11) on the
  // right and (5, 3) below.
  const auto shadowShown = [](int row, int col, int height, int width) {
    return fake::Screen().At(row + 1, col + width).attr == 0x07 &&
           fake::Screen().At(row + height, col + 2).attr == 0x07;
  };
  const auto singleCorner = [](int row, int col) {
    return fake::Screen().At(row, col).ch == '\xDA';
  };

  SkipNextShadow();
  WindowFrame = SingleFrame;
  OpenWindow(1, 1, 4, 10, "", 0x1F07, 0x1F07);
  EXPECT_FALSE(shadowShown(1, 1, 4, 10));
  EXPECT_TRUE(singleCorner(1, 1));
  OpenWindow(1, 20, 4, 10, "", 0x1F07, 0x1F07);
  EXPECT_TRUE(shadowShown(1, 20, 4, 10)) << "the default comes back";
  EXPECT_FALSE(singleCorner(1, 20));

  // An unframed window re-arms the shadow as a framed one does ...
  SkipNextShadow();
  WindowFrame = "n";
  OpenWindow(10, 1, 4, 10, "", 0x1F07, 0x1F07);
  OpenWindow(10, 20, 4, 10, "", 0x1F07, 0x1F07);
  EXPECT_TRUE(shadowShown(10, 20, 4, 10));

  // ... but a save point draws no frame, so the skip waits for the next one.
  SkipNextShadow();
  WindowFrame = SingleFrame;
  OpenWindow(0, 0, 0, 0, "", 0x1F07, 0x1F07);
  EXPECT_TRUE(WindowFrame == DoubleTopFrame) << "the style is used up all the same";
  OpenWindow(17, 1, 4, 10, "", 0x1F07, 0x1F07);
  // The skip asked for before the save point takes effect here, whereas the single frame set with
  // it does not.
  EXPECT_FALSE(shadowShown(17, 1, 4, 10));
  EXPECT_FALSE(singleCorner(17, 1));
  OpenWindow(17, 20, 4, 10, "", 0x1F07, 0x1F07);
  EXPECT_TRUE(shadowShown(17, 20, 4, 10));
}

TEST_F(OverlayTest, SetShadowAndMessageColours) {
  EXPECT_EQ(GetPaletteEntry(ShadowColorEntry), 0x0707);
  EXPECT_EQ(GetPaletteEntry(MessageFrameEntry), 0x4707);
  EXPECT_EQ(GetPaletteEntry(MessageBodyEntry), 0x4707);
  // The flag covers both the default and the next window, so turning shadows off works at once and
  // not one window later.
  SetShadow(false, 'x', 0x1234);
  EXPECT_FALSE(ShadowByDefault);
  EXPECT_FALSE(ShadowForNextWindow);
  EXPECT_EQ(ShadowFillChar, 'x');
  EXPECT_EQ(GetPaletteEntry(ShadowColorEntry), 0x1234);
  SetMessageColors(0x1111, 0x2222);
  EXPECT_EQ(GetPaletteEntry(MessageFrameEntry), 0x1111);
  EXPECT_EQ(GetPaletteEntry(MessageBodyEntry), 0x2222);
}

// ---- Save points ----

TEST_F(OverlayTest, ZeroSizeWindowsAreSavePoints) {
  struct Case {
    int height, width;
  };
  // One size of zero or less is enough to make a save point, whatever the other is, as {5, -5} and
  // {-3, 2} show.
  for (const Case& c : {Case{0, 0}, Case{-3, 2}, Case{5, -5}, Case{-1, -1}}) {
    FillWithPattern();
    SetRegion(2, 3, 10, 40);
    SetCursor(4, 5);
    SetColor(0x2A07);
    const Snapshot before = Take();
    WindowFrame = SingleFrame;
    OpenWindow(5, 5, c.height, c.width, "Title", 0x1F07, 0x4E07);
    EXPECT_EQ(WindowDepth, 1);
    ExpectSame(Take(), before, c.height);  // nothing drawn, nothing moved
    EXPECT_TRUE(WindowFrame == DoubleTopFrame);
    // Spoils the screen, the region and the colour, so that the comparison after closing can't
    // pass merely because nothing had changed.
    fake::FillScreen('#', 0x70);
    SetRegion(0, 0, 5, 5);
    SetColor(0x7007);
    CloseWindow();
    ExpectSame(Take(), before, c.height);
    EXPECT_EQ(WindowDepth, 0);
  }
}

// ---- The end of the program ----

platform::ExitProcedure HookBeforeLater = nullptr;
std::string ScreenBeforeWindows;

// Registered before the windows module, as the screen module's hook is.
void EarlierHook() {
  const std::string screen(reinterpret_cast<const char*>(platform::ScreenBuffer), SavedScreenBytes);
  // Written to the error stream because the death test matches its pattern against what the child
  // process prints there.
  std::fprintf(stderr, "earlier hook: depth %d, %s\n", WindowDepth,
               screen == ScreenBeforeWindows ? "screen back" : "screen wrong");
}

// Registered after it, as the fatal-error exit is.
void LaterHook() {
  std::fprintf(stderr, "later hook: depth %d\n", WindowDepth);
  // Each hook puts its predecessor back into the slot, which is how the chain goes on; without
  // this line the windows would not be closed.
  platform::ExitProc = HookBeforeLater;
}

TEST_F(OverlayTest, CloseAllWindowsClosesEveryWindowAndHandsOver) {
  // Must be in the slot before InitWindows runs, as that call remembers the hook it finds and puts
  // its own in front.
  platform::ExitProc = EarlierHook;
  InitWindows();
  EXPECT_EQ(platform::ExitProc, CloseAllWindows);
  FillWithPattern();
  const Snapshot before = Take();
  OpenWindow(2, 2, 10, 30, "One", 0x1F07, 0x1F07);
  OpenWindow(5, 5, 10, 30, "Two", 0x4F07, 0x4F07);
  platform::ExitProc = nullptr;  // as the end of the program takes the slot
  CloseAllWindows();
  EXPECT_EQ(WindowStack, nullptr);
  EXPECT_EQ(WindowDepth, 0);
  ExpectSame(Take(), before, 0);
  EXPECT_EQ(platform::ExitProc, EarlierHook);
}

TEST_F(OverlayTest, TheEndOfTheProgramClosesOpenWindowsBetweenTheOtherHooks) {
  // The block runs in a child process, so the halted program and its changed hooks don't touch
  // this one. Hooks run last installed first: the later hook still sees two windows, then they are
  // closed, and the earlier hook finds depth 0 and the old screen.
  EXPECT_EXIT(
      {
        platform::ExitProc = EarlierHook;
        InitWindows();
        HookBeforeLater = platform::ExitProc;
        platform::ExitProc = LaterHook;
        FillWithPattern();
        ScreenBeforeWindows.assign(reinterpret_cast<const char*>(platform::ScreenBuffer),
                                   SavedScreenBytes);
        OpenWindow(2, 2, 10, 30, "One", 0x1F07, 0x1F07);
        OpenWindow(5, 5, 10, 30, "Two", 0x4F07, 0x4F07);
        platform::Halt(0);
      },
      ::testing::ExitedWithCode(0), "later hook: depth 2\n.*earlier hook: depth 0, screen back");
}

}  // namespace
}  // namespace quentaro
