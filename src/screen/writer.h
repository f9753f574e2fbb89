// Everything the program shows goes through here: straight into the screen's
// cell buffer, relative to the output region, in colours taken from the
// palette, with inline codes that switch colours in mid-text. Also the
// hardware cursor, the ring of saved output states and the message line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/counted_string.h"
#include "platform/video.h"

namespace quentaro {

// A text-mode attribute: bits 0-3 foreground, 4-6 background, 7 blink.
using TextAttr = std::uint8_t;
// High byte: the attribute on a colour display; low byte: on monochrome and
// black-and-white displays.
using ColorPair = std::uint16_t;

enum DisplayKindCode : std::uint8_t { Color = 0, Monochrome = 1, BlackWhite = 2 };
extern DisplayKindCode DisplayKind;

constexpr int ScreenColumns = 80;
extern int ScreenRows;
// Screen row 24, whatever ScreenRows is.
constexpr int MessageLine = 24;

constexpr int PaletteSize = 100;
extern ColorPair Palette[PaletteSize];

// The attribute that writing and filling use. For WriteAt only, 0 means
// "write the characters, keep the cells' attributes".
extern TextAttr CurrentAttr;

struct RegionRect {
  std::int16_t top;
  std::int16_t left;
  std::int16_t height;
  std::int16_t width;
};
extern RegionRect OutputRegion;

enum CursorShapeCode : std::uint8_t {
  CursorHidden = 0,
  CursorUnderline = 1,
  CursorHalfBlock = 2,
  CursorBlock = 3,
};
// The shape last set; the cursor's scan lines are changed only when it changes.
extern std::uint8_t RememberedCursorShape;

struct OutputState {
  std::uint8_t cursorShape;
  std::int16_t cursorRow;  // relative to the region
  std::int16_t cursorCol;
  TextAttr attr;
  RegionRect region;
};
constexpr int OutputStateCount = 4;
extern OutputState OutputStateRing[OutputStateCount];
extern int OutputStateIndex;

// The base image of the message line, taken again whenever another screen
// has redrawn that row.
constexpr int ScreenRowBytes = platform::ScreenBytesPerRow;  // 80 cells of two bytes
extern std::uint8_t MessageLineSave[ScreenRowBytes];

// Inline codes inside displayed texts.
constexpr char AttrOnly = 0;  // a cell whose character stays, only the attribute is painted
constexpr char ColorCode7 = 1;
constexpr char ColorCode8 = 2;
constexpr char ColorCode9 = 3;
constexpr char ColorCode10 = 4;
constexpr char ColorCode11 = 5;
constexpr char ColorCode12 = 6;
constexpr char ColorCode13 = 7;
constexpr char BrightOn = 8;
constexpr char ColorCode6 = 9;
constexpr char BlinkToggle = 11;
constexpr char BrightOff = 12;
constexpr char BrightToggle = 14;
constexpr char KeepAttr = 15;
constexpr char ColorCode36 = 16;
constexpr char ColorCode37 = 17;
constexpr char ColorCode38 = 18;
constexpr char ColorCode39 = 19;
constexpr char ColorCode1 = 20;
constexpr char ColorCode2 = 24;
constexpr char ColorCode3 = 25;

// The text between two BrightToggle codes: shown bright within its line.
inline std::string Bright(std::string_view text) {
  return BrightToggle + std::string(text) + BrightToggle;
}
constexpr char LiteralNext = 27;  // the next character is a cell, whatever its code

// The byte of pair that fits DisplayKind.
TextAttr FittingAttr(ColorPair pair);

void SetColor(ColorPair pair);
void SelectColorEntry(std::uint8_t n);
ColorPair GetPaletteEntry(std::uint8_t n);
void SetPaletteEntry(std::uint8_t n, ColorPair pair);
// Entries 6g+1 .. 6g+6 := p1..p6, leaving alone those whose value is 0.
void SetPaletteGroup(std::uint16_t g, ColorPair p1, ColorPair p2, ColorPair p3, ColorPair p4,
                     ColorPair p5, ColorPair p6);

// Writes text at the region-relative position, cut at the region's right
// edge, and leaves the cursor just after it.
void WriteAt(int row, int col, std::string_view text);
// Centred in the region by VisibleLength.
void WriteCentred(int row, std::string_view text);
// The cells the text fills: LiteralNext and every code from 32 up.
int VisibleLength(std::string_view text);

template <std::size_t N>
void WriteAt(int row, int col, const CountedString<N>& text) {
  WriteAt(row, col, text.View());
}
template <std::size_t N>
void WriteCentred(int row, const CountedString<N>& text) {
  WriteCentred(row, text.View());
}
template <std::size_t N>
int VisibleLength(const CountedString<N>& text) {
  return VisibleLength(text.View());
}

// Region-relative; paints attributes only: every cell when match is 0,
// otherwise the cells whose attribute is the fitting byte of matchPair.
void Recolour(int row, int col, int height, int width, ColorPair matchPair, ColorPair newPair);
void RecolourEntry(int row, int col, int height, int width, std::uint8_t matchEntry,
                   std::uint8_t newEntry);

// Screen-absolute fill with ch in CurrentAttr, clipped to the screen.
void FillRect(int row, int col, int height, int width, char ch);
// Region-relative fills, clipped to the region.
void FillInRegion(int row, int col, int height, int width, char ch);
void ClearInRegion(int row, int col, int height, int width);
// The inside of a one-cell frame around the region.
void FillInterior(char ch);
void ClearInterior();
// Blanks the region and puts the cursor at its top left corner.
void ClearRegion();

// The region, and the platform text window in which InsertLine and
// DeleteLine act. The cursor does not move.
void SetRegion(int top, int left, int height, int width);
void SetRegionRect(const RegionRect& rect);
void FullScreenRegion();

void SetCursor(int row, int col);
void GetCursor(int& row, int& col);
// Shapes above CursorBlock are ignored.
void SetCursorShape(std::uint8_t shape);
std::uint8_t GetCursorShape();

// Cursor shape and position, CurrentAttr and the region, in a ring of four:
// a fifth push overwrites the oldest record.
void PushOutputState();
void PopOutputState();

// A note on the message line. seconds 0: stays until the next ShowMessage;
// below 0: beeps and stays; above 0: beeps, stays that long, then goes. An
// empty text just clears the line.
void ShowMessage(std::string_view text, std::int16_t seconds);
template <std::size_t N>
void ShowMessage(const CountedString<N>& text, std::int16_t seconds) {
  ShowMessage(text.View(), seconds);
}

// At the cursor's row within the region: a blank row in CurrentAttr moves in
// (InsertLine) or the row drops out and a blank one appears at the bottom
// (DeleteLine).
void InsertLine();
void DeleteLine();

}  // namespace quentaro
