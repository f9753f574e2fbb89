/*
 * Finds out which text display the program runs on, sets the start values shared with the keyboard
 * and field editor, and hooks the end of the program. InitScreen drives this: detection comes
 * first, because the cursor shape and palette colours set after it depend on DisplayKind.
 * DesqviewPresent must have its value before that, as it decides whether a shadow buffer is asked
 * for. The exit handler later works through the same region, attribute and cursor state.
 */
#include "screen/display.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "platform/program.h"
#include "platform/video.h"
#include "screen/field_editor.h"
#include "services/probes.h"
#include "services/switches.h"

namespace quentaro {

bool ClearOnExit = true;
std::uint16_t ScreenSegment = ColourSegment;
std::uint16_t ScreenOffset = 0;

namespace {

platform::ExitProcedure PreviousExitProc = nullptr;

struct PaletteDefault {
  ColorPair pair;
  std::uint8_t entries[7];  // 0 ends the list (entry 0 keeps the plain default)
};

constexpr PaletteDefault PaletteDefaults[] = {
    {0x1707, {1, 30, 31, 37, 48, 49}},
    {0x700F, {2}},
    {0x4F70, {3, 15, 32, 50}},
    {0x740F, {16}},
    {0x7007, {17}},
    {0x710F, {18}},
    {0x4F0F, {20, 21}},
    {0x4E0F, {22}},
    {0x7F7F, {26}},
    {0x4707, {27, 43, 44, 98}},
    {0x1808, {33, 39}},
    {0x4880, {34}},
    {0x1F0F, {38}},
    {0x0F0F, {40}},
    {0x4F07, {42}},
    {0x7070, {24, 25, 28, 45, 52, 53, 54}},
};

constexpr ColorPair PlainPair = 0x0707;

DisplayKindCode KindOfMode(std::uint8_t mode) {
  switch (mode) {
    case 0:
    case 2:
      return BlackWhite;  // black-and-white text modes
    case 1:
    case 3:
      return SwitchPresent("/BW") ? BlackWhite : Color;
    default:
      return Monochrome;
  }
}

// A BIOS answer of 42 means 43 rows; with no EGA answer, or an indicator above 1, the count is 25.
int RowCount() {
  std::uint8_t modeIndicator = 0;
  if (!platform::Video.GetEgaInfo(modeIndicator) || modeIndicator > 1) return 25;
  const int rows = platform::Video.GetRowsMinusOne() + 1;
  // The cell buffer has room for MaxScreenRows rows; a larger BIOS answer
  // must not let the fills run past it.
  return std::min(rows, platform::MaxScreenRows);
}

// DESQview's video-buffer query (int 10h, AH = FEh): given the adapter's
// buffer in ES:DI, it answers with the shadow buffer to write instead.
void AskDesqviewForBuffer() {
  platform::Registers r;
  r.ax = 0xFE00;
  r.es = ScreenSegment;
  r.di = ScreenOffset;
  platform::Machine.Interrupt(0x10, r);
  ScreenSegment = r.es;
  ScreenOffset = r.di;
}

}  // namespace

void DetectDisplay() {
  std::uint8_t columns = 80;
  const std::uint8_t mode = platform::Video.GetVideoMode(columns);
  DisplayKind = KindOfMode(mode);
  ScreenSegment = DisplayKind == Monochrome ? MonochromeSegment : ColourSegment;
  ScreenOffset = 0;
  // The 40-column modes 0 and 1 become their 80-column partners 2 and 3, since a row of the cell
  // buffer is 80 cells wide.
  if (columns == 40) platform::Video.SetVideoMode(static_cast<std::uint8_t>(mode + 2));
  if (DesqviewPresent) AskDesqviewForBuffer();
  ScreenRows = RowCount();

  // GetCursor subtracts the region's origin, so zeroing it first yields the absolute position.
  OutputRegion.top = 0;
  OutputRegion.left = 0;
  int row = 0, col = 0;
  GetCursor(row, col);
  FullScreenRegion();
  SetCursor(row, col);
}

void InitPalette() {
  std::fill(std::begin(Palette), std::end(Palette), PlainPair);
  for (const PaletteDefault& d : PaletteDefaults) {
    for (std::uint8_t entry : d.entries) {
      // A list that fills the array, like the last one with seven entries, has no 0 and ends with
      // the loop itself.
      if (entry == 0) break;
      Palette[entry] = d.pair;
    }
  }
  SelectColorEntry(0);
}

void InitScreen() {
  DetectDisplay();
  SoundOff = SwitchPresent("/NOS");
  ClearOnExit = true;
  FlushTypeAhead = !SwitchPresent("/NOF");
  WindowDepth = 0;
  FieldChanged = false;
  AnyFieldChanged = false;
  AutoAdvance = true;
  SetCursorShape(CursorHidden);
  std::memset(MessageLineSave, 0, sizeof MessageLineSave);
  InitPalette();
  PreviousExitProc = platform::ExitProc;
  platform::ExitProc = ScreenExitHandler;
}

void ScreenExitHandler() {
  platform::ExitProc = PreviousExitProc;
  // ClearRegion fills with CurrentAttr, so the startup attribute must be in place before it runs.
  CurrentAttr = platform::Video.GetStartupAttribute();
  if (ClearOnExit) {
    FullScreenRegion();
    ClearRegion();
  }
  SetCursorShape(CursorUnderline);
}

}  // namespace quentaro
