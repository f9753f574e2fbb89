/*
 * Checks how InitScreen sets up the display and how ScreenExitHandler leaves it, with a fake
 * machine in place of the hardware. A test gives the fake a video mode, a command tail or an EGA
 * answer, calls InitScreen, then compares the screen's globals with what the fake recorded: modes
 * set, interrupts, cursor lines and cells. The order matters, because the start has to find these
 * inputs in place. The exit tests go on to run the ExitProc chain by hand.
 */
#include "screen/display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/program.h"
#include "screen/field_editor.h"
#include "screen/writer.h"
#include "services/probes.h"
#include "support/fake_platform.h"

namespace quentaro {
namespace {

// Each test sets up the machine first, then starts the screen itself.
class DisplayTest : public testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  void TearDown() override { fake::Restore(); }
};

TEST_F(DisplayTest, DisplayKindsAndBuffers) {
  struct Case {
    std::uint8_t mode, columns;
    const char* tail;
    DisplayKindCode kind;
    std::uint16_t segment;
    std::vector<std::uint8_t> modesSet;
    // SetColor takes a pair: for 0x1F07 a Color display is to use the high byte, 0x1F, and the
    // other two kinds the low byte, 0x07.
    TextAttr attrOf1F07;
    std::uint8_t underlineStart, underlineEnd;
  };
  // The 40-column modes are switched to their 80-column partners, 1 to 3 and 0 to 2, while an
  // 80-column mode is left alone, so its list is empty. /BW turns Color into BlackWhite but leaves
  // Monochrome as it is. Mode 2 is BlackWhite without the switch.
  const Case cases[] = {
      {3, 80, "", Color, 0xB800, {}, 0x1F, 6, 7},
      {3, 80, " /BW", BlackWhite, 0xB800, {}, 0x07, 6, 7},
      {3, 80, " /bw /nos", BlackWhite, 0xB800, {}, 0x07, 6, 7},
      {7, 80, "", Monochrome, 0xB000, {}, 0x07, 12, 13},
      {7, 80, " /BW", Monochrome, 0xB000, {}, 0x07, 12, 13},
      {1, 40, "", Color, 0xB800, {3}, 0x1F, 6, 7},
      {1, 40, " /BW", BlackWhite, 0xB800, {3}, 0x07, 6, 7},
      {0, 40, "", BlackWhite, 0xB800, {2}, 0x07, 6, 7},
      {2, 80, "", BlackWhite, 0xB800, {}, 0x07, 6, 7},
      {0x0F, 80, "", Monochrome, 0xB000, {}, 0x07, 12, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " '" << c.tail << "'");
    fake::Reset();
    fake::SetVideoMode(c.mode, c.columns);
    fake::SetCommandTail(c.tail);
    InitScreen();
    EXPECT_EQ(DisplayKind, c.kind);
    EXPECT_EQ(ScreenSegment, c.segment);
    EXPECT_EQ(ScreenOffset, 0);
    EXPECT_EQ(fake::VideoModesSet(), c.modesSet);
    SetColor(0x1F07);
    EXPECT_EQ(CurrentAttr, c.attrOf1F07);
    SetCursorShape(CursorUnderline);
    EXPECT_EQ(fake::CursorStartLine(), c.underlineStart);
    EXPECT_EQ(fake::CursorEndLine(), c.underlineEnd);
  }
}

TEST_F(DisplayTest, RowsFromTheEgaAnswer) {
  struct Case {
    bool answers;
    std::uint8_t indicator, rowsMinusOne;
    int rows;
  };
  // With indicator 0 or 1 the row count is the answer plus one, 42 giving 43. Indicator 2 falls
  // back to 25 in spite of its 49, and 200 would be 201 rows but is held to 50.
  const Case cases[] = {
      {false, 0, 49, 25},  // CGA: no answer
      {true, 0, 24, 25},  {true, 0, 42, 43}, {true, 0, 49, 50},
      {true, 1, 42, 43},  {true, 2, 49, 25},  // neither colour nor monochrome
      {true, 0, 200, 50},                     // never more rows than the cell buffer holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.answers << " " << int(c.indicator) << " " << int(c.rowsMinusOne));
    fake::Reset();
    fake::SetEgaInfo(c.answers, c.indicator, c.rowsMinusOne);
    InitScreen();
    EXPECT_EQ(ScreenRows, c.rows);
    EXPECT_EQ(OutputRegion.height, c.rows);
  }
}

TEST_F(DisplayTest, DesqviewGivesItsShadowBuffer) {
  DesqviewPresent = true;
  fake::SetDesqview(true, 0xA123);
  InitScreen();
  EXPECT_EQ(ScreenSegment, 0xA123);
  ASSERT_EQ(fake::InterruptCount(0x10, 0xFE00), 1);
  for (const fake::InterruptCall& call : fake::Interrupts()) {
    if (call.number == 0x10) {
      EXPECT_EQ(call.registers.es, 0xB800);
    }
  }
}

TEST_F(DisplayTest, WithoutDesqviewTheBufferIsNotAskedFor) {
  InitScreen();
  EXPECT_EQ(fake::InterruptCount(0x10, 0xFE00), 0);
}

TEST_F(DisplayTest, StartUpValues) {
  fake::SetCursorPosition(12, 40);
  // These are moved away from the values expected below, so the checks show that InitScreen writes
  // them and does not rely on what they held before.
  FieldChanged = AnyFieldChanged = true;
  AutoAdvance = false;
  ClearOnExit = false;
  WindowDepth = 4;
  MessageLineSave[7] = 1;
  InitScreen();
  EXPECT_EQ(GetCursorShape(), CursorHidden);
  // Bit 5 of the start line, 0x20, is how the BIOS hides the cursor; its position has to survive
  // the change of shape.
  EXPECT_EQ(fake::CursorStartLine(), 0x20);
  EXPECT_EQ(fake::CursorRow(), 12);
  EXPECT_EQ(fake::CursorCol(), 40);
  EXPECT_EQ(OutputRegion.top, 0);
  EXPECT_EQ(OutputRegion.left, 0);
  EXPECT_EQ(OutputRegion.height, 25);
  EXPECT_EQ(OutputRegion.width, 80);
  EXPECT_EQ(CurrentAttr, 0x07);
  EXPECT_EQ(OutputStateIndex, 0);
  EXPECT_EQ(HotKeyChain, nullptr);
  EXPECT_EQ(WindowDepth, 0);
  EXPECT_FALSE(SoundOff);
  EXPECT_TRUE(FlushTypeAhead);
  EXPECT_TRUE(ClearOnExit);
  EXPECT_TRUE(AutoAdvance);
  EXPECT_FALSE(FieldChanged);
  EXPECT_FALSE(AnyFieldChanged);
  EXPECT_EQ(std::vector<std::uint8_t>(MessageLineSave, MessageLineSave + 160),
            std::vector<std::uint8_t>(160, 0));
  // Nothing is drawn at start-up.
  EXPECT_EQ(fake::ScreenRowText(0), std::string(80, ' '));
}

TEST_F(DisplayTest, SwitchesForSoundAndTypeAhead) {
  fake::SetCommandTail(" B+ /NOS /NOF");
  InitScreen();
  EXPECT_TRUE(SoundOff);
  EXPECT_FALSE(FlushTypeAhead);
}

// What each palette entry draws on a screen just started, on a colour and
// on a monochrome display: text written after selecting the entry takes
// the entry's colour, and every entry without a default of its own draws
// plain light grey on black, whatever it held before the start.
TEST_F(DisplayTest, EveryPaletteEntryDrawsItsDefaultColours) {
  struct Drawn {
    std::vector<int> entries;
    TextAttr colour, monochrome;
  };
  const Drawn defaults[] = {
      {{1, 30, 31, 37, 48, 49}, 0x17, 0x07},
      {{2}, 0x70, 0x0F},
      {{3, 15, 32, 50}, 0x4F, 0x70},
      {{16}, 0x74, 0x0F},
      {{17}, 0x70, 0x07},
      {{18}, 0x71, 0x0F},
      {{20, 21}, 0x4F, 0x0F},
      {{22}, 0x4E, 0x0F},
      {{26}, 0x7F, 0x7F},
      {{27, 43, 44, 98}, 0x47, 0x07},
      {{33, 39}, 0x18, 0x08},
      {{34}, 0x48, 0x80},
      {{38}, 0x1F, 0x0F},
      {{40}, 0x0F, 0x0F},
      {{42}, 0x4F, 0x07},
      {{24, 25, 28, 45, 52, 53, 54}, 0x70, 0x70},
  };
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "monochrome");
    fake::Reset();
    fake::SetVideoMode(colour ? 3 : 7);
    Palette[60] = 0x1234;
    InitScreen();
    std::vector<TextAttr> expected(PaletteSize, 0x07);
    for (const Drawn& d : defaults) {
      for (int e : d.entries)
        expected[static_cast<std::size_t>(e)] = colour ? d.colour : d.monochrome;
    }
    for (int n = 0; n < PaletteSize; ++n) {
      SelectColorEntry(static_cast<std::uint8_t>(n));
      WriteAt(0, 0, "x");
      EXPECT_EQ(fake::AttrAt(0, 0), expected[static_cast<std::size_t>(n)]) << "entry " << n;
    }
  }
}

TEST_F(DisplayTest, InitPaletteSelectsEntryZero) {
  InitScreen();
  // The entry and the current attribute are both moved off their defaults. InitPalette has to put
  // back the pair 0x0707 and also make it current, without a separate call of SelectColorEntry.
  SetPaletteEntry(0, 0x3070);
  CurrentAttr = 0x1F;
  InitPalette();
  EXPECT_EQ(GetPaletteEntry(0), 0x0707);
  EXPECT_EQ(CurrentAttr, 0x07);
}

// ---- The exit handler ----

int EarlierHookRuns = 0;
void EarlierHook() {
  ++EarlierHookRuns;
}

// Runs the exit chain the way Halt does, without ending the test program.
void RunExitChain() {
  while (platform::ExitProc != nullptr) {
    platform::ExitProcedure hook = platform::ExitProc;
    // Cleared before the call so that the hook can put its predecessor here. EarlierHook stores
    // nothing, which leaves null and ends the loop; without this line it would be called for ever.
    platform::ExitProc = nullptr;
    hook();
  }
}

TEST_F(DisplayTest, ExitHandlerJoinsTheChain) {
  EarlierHookRuns = 0;
  platform::ExitProc = EarlierHook;
  InitScreen();
  EXPECT_EQ(platform::ExitProc, ScreenExitHandler);
  RunExitChain();
  // One run shows that ScreenExitHandler put back the procedure InitScreen had found in ExitProc.
  EXPECT_EQ(EarlierHookRuns, 1);
}

TEST_F(DisplayTest, AtTheEndTheScreenStaysUnlessClearOnExit) {
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear);
    fake::Reset();
    fake::SetStartupAttribute(0x1E);
    InitScreen();
    fake::FillScreen('x', 0x4F);
    // Cursor positions count from the region's corner, so 2, 2 in a region at 5, 5 is row 7,
    // column 7 of the screen, where the cursor is expected when nothing is cleared.
    SetRegion(5, 5, 5, 5);
    SetCursor(2, 2);
    SetCursorShape(CursorBlock);
    CurrentAttr = 0x70;
    ClearOnExit = clear;
    RunExitChain();
    EXPECT_EQ(GetCursorShape(), CursorUnderline);
    EXPECT_EQ(fake::CursorStartLine(), 6);
    EXPECT_EQ(CurrentAttr, 0x1E);
    if (clear) {
      // The whole screen has to be blank in the start-up attribute although the region set above
      // is only 5 by 5, so clearing just that region would not be enough.
      for (int r = 0; r < 25; ++r) {
        EXPECT_EQ(fake::ScreenRowText(r), std::string(80, ' '));
        EXPECT_EQ(fake::ScreenRowAttrs(r), std::vector<std::uint8_t>(80, 0x1E));
      }
      EXPECT_EQ(fake::CursorRow(), 0);
      EXPECT_EQ(fake::CursorCol(), 0);
    } else {
      EXPECT_EQ(fake::ScreenRowText(24), std::string(80, 'x'));
      EXPECT_EQ(fake::AttrAt(0, 0), 0x4F);
      EXPECT_EQ(fake::CursorRow(), 7);
      EXPECT_EQ(fake::CursorCol(), 7);
    }
  }
}

TEST_F(DisplayTest, MonochromeCursorAtTheEnd) {
  fake::SetVideoMode(7);
  InitScreen();
  // Has to follow InitScreen, which sets ClearOnExit to true.
  ClearOnExit = false;
  RunExitChain();
  EXPECT_EQ(fake::CursorStartLine(), 12);
  EXPECT_EQ(fake::CursorEndLine(), 13);
}

}  // namespace
}  // namespace quentaro
