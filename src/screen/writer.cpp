/*
 * Turns text with inline colour codes, fills and messages into character and attribute bytes in
 * platform::ScreenBuffer. Callers give positions relative to OutputRegion; its origin is added on
 * the way to the cells, while FillRect alone takes screen positions. Colours are pairs that are
 * reduced to one byte in CurrentAttr when selected, so DisplayKind must be set before a colour is
 * chosen. Code that changes region, attribute or cursor for a moment, as ShowMessage does,
 * brackets the change with PushOutputState and PopOutputState.
 */
#include "screen/writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/machine.h"
#include "platform/video.h"
#include "screen/keyboard.h"

namespace quentaro {

DisplayKindCode DisplayKind = Color;
int ScreenRows = 25;
ColorPair Palette[PaletteSize] = {};
TextAttr CurrentAttr = 0x07;
RegionRect OutputRegion = {0, 0, 25, ScreenColumns};
// SetCursorShape compares against this, not against the hardware, so asking for an underline right
// at the start sends nothing.
std::uint8_t RememberedCursorShape = CursorUnderline;
// The index moves on before a record is stored, so the first push fills slot 1. Nesting deeper
// than OutputStateCount overwrites the oldest record.
OutputState OutputStateRing[OutputStateCount] = {};
int OutputStateIndex = 0;
// The row as it was beneath the message. All zeros at first, so an ordinary blank cell (0x20 and
// an attribute) differs and the first ShowMessage takes a copy.
std::uint8_t MessageLineSave[ScreenRowBytes] = {};

namespace {

constexpr std::uint8_t HiddenStartLine = 0x20;

struct ScanLines {
  std::uint8_t start, end;
};
// Indexed by shape; the monochrome adapter's character cell has 14 lines,
// the colour adapter's 8.
constexpr ScanLines MonochromeLines[] = {{HiddenStartLine, 0}, {12, 13}, {10, 13}, {0, 13}};
constexpr ScanLines ColourLines[] = {{HiddenStartLine, 0}, {6, 7}, {4, 7}, {0, 7}};

// Every write stays inside the cell buffer, whatever position a caller asks for.
bool InBuffer(int row, int col) {
  return row >= 0 && row < platform::MaxScreenRows && col >= 0 && col < ScreenColumns;
}

// Checks nothing itself: callers clip to the buffer or the screen first.
std::uint8_t* Cell(int row, int col) {
  return platform::ScreenBuffer + row * ScreenRowBytes + col * 2;
}

std::uint8_t* MessageRow() {
  return Cell(MessageLine, 0);
}

// Applies one inline code; false when ch is not one.
bool ApplyInlineCode(std::uint8_t ch) {
  if (ch >= ColorCode7 && ch <= ColorCode13) {
    SelectColorEntry(static_cast<std::uint8_t>(ch + 6));  // entries 7..13
    return true;
  }
  if (ch >= ColorCode36 && ch <= ColorCode39) {
    SelectColorEntry(static_cast<std::uint8_t>(ch + 20));  // entries 36..39
    return true;
  }
  // These changes outlive the text: CurrentAttr stays as the last code left it, for later writes
  // and fills too.
  switch (ch) {
    case BrightOn:
      CurrentAttr = static_cast<TextAttr>(CurrentAttr | 0x08);
      return true;
    case ColorCode6:
      SelectColorEntry(6);
      return true;
    case BlinkToggle:
      CurrentAttr = static_cast<TextAttr>(CurrentAttr ^ 0x80);
      return true;
    case BrightOff:
      CurrentAttr = static_cast<TextAttr>(CurrentAttr & 0xF7);
      return true;
    case BrightToggle:
      CurrentAttr = static_cast<TextAttr>(CurrentAttr ^ 0x08);
      return true;
    case KeepAttr:
      // Zero tells WriteAt to leave the attribute bytes alone. A later BrightOn makes it 0x08, and
      // attributes are written again.
      CurrentAttr = 0;
      return true;
    case ColorCode1:
      SelectColorEntry(1);
      return true;
    case ColorCode2:
      SelectColorEntry(2);
      return true;
    case ColorCode3:
      SelectColorEntry(3);
      return true;
    default:
      return false;  // a character like any other
  }
}

}  // namespace

// The high byte serves a colour display and the low byte the others: 0x1707 gives 0x17 or 0x07.
TextAttr FittingAttr(ColorPair pair) {
  return static_cast<TextAttr>(DisplayKind == Color ? pair >> 8 : pair & 0xFF);
}

void SetColor(ColorPair pair) {
  CurrentAttr = FittingAttr(pair);
}

void SelectColorEntry(std::uint8_t n) {
  CurrentAttr = FittingAttr(GetPaletteEntry(n));
}

// Entries above 99 do not exist: they read as the plain default and ignore writes.
ColorPair GetPaletteEntry(std::uint8_t n) {
  return n < PaletteSize ? Palette[n] : 0x0707;
}

void SetPaletteEntry(std::uint8_t n, ColorPair pair) {
  if (n < PaletteSize) Palette[n] = pair;
}

void SetPaletteGroup(std::uint16_t g, ColorPair p1, ColorPair p2, ColorPair p3, ColorPair p4,
                     ColorPair p5, ColorPair p6) {
  const ColorPair pairs[6] = {p1, p2, p3, p4, p5, p6};
  for (int k = 1; k <= 6; ++k) {
    // Group 2 covers entries 13 to 18. A zero pair leaves its entry unchanged, and entries past
    // the end of the palette are skipped.
    const int entry = 6 * g + k;
    if (pairs[k - 1] != 0 && entry < PaletteSize) Palette[entry] = pairs[k - 1];
  }
}

void WriteAt(int row, int col, std::string_view text) {
  // The limit counts raw bytes, inline codes included, so a text full of codes shows fewer than
  // 255 characters.
  text = text.substr(0, 255);
  const int screenRow = OutputRegion.top + row;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto ch = static_cast<std::uint8_t>(text[i]);
    if (ch == LiteralNext) {
      if (++i == text.size()) break;  // a trailing LiteralNext shows nothing
      ch = static_cast<std::uint8_t>(text[i]);
    } else if (ApplyInlineCode(ch)) {
      continue;
    }
    // Past the right edge (or left of the region, as an unsigned column) the
    // character is dropped and the column stays at the edge.
    if (static_cast<std::uint16_t>(col) >= static_cast<std::uint16_t>(OutputRegion.width)) {
      continue;
    }
    const int screenCol = OutputRegion.left + col;
    // A cell outside the buffer is skipped but the column still advances, so text in a region that
    // starts left of the screen shows from column 0 on.
    if (InBuffer(screenRow, screenCol)) {
      std::uint8_t* cell = Cell(screenRow, screenCol);
      // AttrOnly recolours the cell and keeps the character in it.
      if (ch != AttrOnly) cell[0] = ch;
      if (CurrentAttr != 0) cell[1] = CurrentAttr;
    }
    ++col;
  }
  SetCursor(row, col);
}

// LiteralNext is counted in place of the control character behind it: LiteralNext, 7 and "ok" make
// 1 + 0 + 2 = 3.
int VisibleLength(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    const auto code = static_cast<std::uint8_t>(c);
    return code == LiteralNext || code >= 32;
  }));
}

void WriteCentred(int row, std::string_view text) {
  // Ten characters in a width of 80 leave 70 and start at column 35; an odd remainder puts the
  // spare cell on the right. A text wider than the region wraps to a large column, which WriteAt
  // drops.
  const auto room = static_cast<std::uint16_t>(OutputRegion.width - VisibleLength(text));
  WriteAt(row, room >> 1, text);
}

// Changes attribute bytes only, and clips to the screen rather than to the region. A match
// attribute of 0 recolours each cell in the rectangle.
void Recolour(int row, int col, int height, int width, ColorPair matchPair, ColorPair newPair) {
  const TextAttr match = FittingAttr(matchPair);
  const TextAttr attr = FittingAttr(newPair);
  const int top = OutputRegion.top + row, left = OutputRegion.left + col;
  for (int r = top; r < top + height; ++r) {
    if (r < 0 || r >= ScreenRows) continue;
    for (int c = left; c < left + width; ++c) {
      if (c < 0 || c >= ScreenColumns) continue;
      std::uint8_t* cell = Cell(r, c);
      if (match == 0 || cell[1] == match) cell[1] = attr;
    }
  }
}

void RecolourEntry(int row, int col, int height, int width, std::uint8_t matchEntry,
                   std::uint8_t newEntry) {
  // Entry 0 as the match means any colour, not the palette's entry 0; as newEntry, 0 is an
  // ordinary entry.
  const ColorPair match = matchEntry == 0 ? 0 : GetPaletteEntry(matchEntry);
  Recolour(row, col, height, width, match, GetPaletteEntry(newEntry));
}

void FillRect(int row, int col, int height, int width, char ch) {
  width = std::min(width, ScreenColumns - col);
  height = std::min(height, ScreenRows - row);
  if (width <= 0 || height <= 0) return;
  // The end is still counted from the original row, so a negative start loses cells instead of
  // shifting the block: column -2 with width 5 fills columns 0 to 2.
  for (int r = std::max(row, 0); r < row + height; ++r) {
    for (int c = std::max(col, 0); c < col + width; ++c) {
      std::uint8_t* cell = Cell(r, c);
      cell[0] = static_cast<std::uint8_t>(ch);
      cell[1] = CurrentAttr;
    }
  }
}

void FillInRegion(int row, int col, int height, int width, char ch) {
  // Clips the far edges to the region before FillRect clips to the screen: column 70, width 20 in
  // a region of 80 leaves 10 cells. A start beyond the edge gives a size of zero or less, which
  // FillRect ignores.
  FillRect(OutputRegion.top + row, OutputRegion.left + col,
           std::min(height, OutputRegion.height - row), std::min(width, OutputRegion.width - col),
           ch);
}

void ClearInRegion(int row, int col, int height, int width) {
  FillInRegion(row, col, height, width, ' ');
}

void FillInterior(char ch) {
  // Leaves a border one cell wide, so a 3 by 3 region has a single cell filled and a smaller one
  // none.
  FillInRegion(1, 1, OutputRegion.height - 2, OutputRegion.width - 2, ch);
}

void ClearInterior() {
  FillInterior(' ');
}

void ClearRegion() {
  ClearInRegion(0, 0, OutputRegion.height, OutputRegion.width);
  SetCursor(0, 0);
}

void SetRegion(int top, int left, int height, int width) {
  OutputRegion = {static_cast<std::int16_t>(top), static_cast<std::int16_t>(left),
                  static_cast<std::int16_t>(height), static_cast<std::int16_t>(width)};
  // Goes from zero-based origin and size to one-based inclusive edges, columns first: 0, 0, 25, 80
  // becomes 1, 1, 80, 25. Keeping both in step makes InsertLine and DeleteLine act within the
  // region.
  platform::SetTextWindow(left + 1, top + 1, left + width, top + height);
}

void SetRegionRect(const RegionRect& rect) {
  SetRegion(rect.top, rect.left, rect.height, rect.width);
}

void FullScreenRegion() {
  SetRegion(0, 0, ScreenRows, ScreenColumns);
}

void SetCursor(int row, int col) {
  platform::Video.SetCursorPosition(OutputRegion.top + row, OutputRegion.left + col);
}

void GetCursor(int& row, int& col) {
  platform::Video.GetCursorPosition(row, col);
  row -= OutputRegion.top;
  col -= OutputRegion.left;
}

void SetCursorShape(std::uint8_t shape) {
  // An unchanged shape needs no hardware call, and a number past CursorBlock would index beyond
  // the scan-line tables.
  if (shape == RememberedCursorShape || shape > CursorBlock) return;
  RememberedCursorShape = shape;
  const ScanLines lines = DisplayKind == Monochrome ? MonochromeLines[shape] : ColourLines[shape];
  platform::Video.SetCursorScanLines(lines.start, lines.end);
}

std::uint8_t GetCursorShape() {
  return RememberedCursorShape;
}

void PushOutputState() {
  OutputStateIndex = (OutputStateIndex + 1) % OutputStateCount;
  int row = 0, col = 0;
  // The cursor is saved relative to the region that is stored with it.
  GetCursor(row, col);
  OutputStateRing[OutputStateIndex] = {RememberedCursorShape, static_cast<std::int16_t>(row),
                                       static_cast<std::int16_t>(col), CurrentAttr, OutputRegion};
}

void PopOutputState() {
  // No depth check: an unbalanced pop restores whatever record the index reaches.
  const OutputState saved = OutputStateRing[OutputStateIndex];
  SetCursorShape(saved.cursorShape);
  // The region must come back before the cursor, because SetCursor adds the region's origin: row 2
  // in a region at top 5 is screen row 7.
  SetRegionRect(saved.region);
  SetCursor(saved.cursorRow, saved.cursorCol);
  CurrentAttr = saved.attr;
  // Adding OutputStateCount - 1 steps back by one without going negative: index 0 wraps to the
  // last slot.
  OutputStateIndex = (OutputStateIndex + OutputStateCount - 1) % OutputStateCount;
}

// Zero seconds shows the text silently in entry 5 and leaves it there. Other values use entry 4
// and beep: a positive one waits and then restores the row, a negative one leaves the message up.
// Empty text only wipes the previous message.
void ShowMessage(std::string_view text, std::int16_t seconds) {
  std::string message(text.substr(0, 255));
  // A first cell that differs from the saved one means another screen has
  // redrawn the row: take it as the new base. Either way the base goes back,
  // which wipes the previous message.
  if (std::memcmp(MessageRow(), MessageLineSave, 2) != 0) {
    std::memcpy(MessageLineSave, MessageRow(), ScreenRowBytes);
  }
  std::memcpy(MessageRow(), MessageLineSave, ScreenRowBytes);
  if (message.empty()) return;

  PushOutputState();
  FullScreenRegion();
  if (message.front() != ' ') message = " " + message + " ";
  SelectColorEntry(seconds == 0 ? 5 : 4);
  WriteCentred(MessageLine, CountedString<255>(message));
  if (seconds != 0) Beep(BeepTriple);
  if (seconds > 0) {
    // The delay is held in 16 bits, so 65 is the largest number of seconds that fits.
    platform::Machine.Delay(static_cast<std::uint16_t>(seconds * 1000));
    std::memcpy(MessageRow(), MessageLineSave, ScreenRowBytes);
  }
  PopOutputState();
}

void InsertLine() {
  platform::InsertTextLine(CurrentAttr);
}

void DeleteLine() {
  platform::DeleteTextLine(CurrentAttr);
}

}  // namespace quentaro
