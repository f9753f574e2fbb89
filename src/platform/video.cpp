/*
 * Keeps a text screen in memory as pairs of character and attribute bytes, and answers video
 * requests through Video, a table of function pointers whose entries can be replaced. The default
 * entries touch no hardware: they return fixed answers or keep the cursor in CursorState.
 * Inserting or deleting a line asks Video for the cursor, then shifts cells inside TextWindow
 * directly in VideoMemory. ResetVideo returns the table, cursor, window and cells to their
 * starting state.
 */
#include "platform/video.h"

#include <algorithm>
#include <cstring>

namespace quentaro::platform {

std::uint8_t VideoMemory[MaxScreenRows * ScreenBytesPerRow];
std::uint8_t* ScreenBuffer = VideoMemory;
CursorStateRecord CursorState;

namespace {

constexpr int VisibleRows = 25;

// Edges are 1-based and inclusive, unlike the 0-based rows and columns that CellAt takes.
struct TextWindowRecord {
  int left = 1, top = 1, right = 80, bottom = VisibleRows;
};
TextWindowRecord TextWindow;

std::uint8_t DefaultGetVideoMode(std::uint8_t& columns) {
  columns = 80;
  return 3;
}
void DefaultSetVideoMode(std::uint8_t) {}
bool DefaultGetEgaInfo(std::uint8_t&) {
  return false;
}
std::uint8_t DefaultGetRowsMinusOne() {
  return VisibleRows - 1;
}
std::uint8_t DefaultGetStartupAttribute() {
  return 0x07;
}
void DefaultSetCursorPosition(int row, int column) {
  CursorState.row = row;
  CursorState.column = column;
}
void DefaultGetCursorPosition(int& row, int& column) {
  row = CursorState.row;
  column = CursorState.column;
}
void DefaultSetCursorScanLines(std::uint8_t start, std::uint8_t end) {
  CursorState.startLine = start;
  CursorState.endLine = end;
}

constexpr VideoServices DefaultVideo = {
    DefaultGetVideoMode,      DefaultSetVideoMode,        DefaultGetEgaInfo,
    DefaultGetRowsMinusOne,   DefaultGetStartupAttribute, DefaultSetCursorPosition,
    DefaultGetCursorPosition, DefaultSetCursorScanLines,
};

// Addresses VideoMemory itself, so line edits land there even while ScreenBuffer points elsewhere.
// Nothing is range-checked here.
std::uint8_t* CellAt(int row, int column) {
  return VideoMemory + row * ScreenBytesPerRow + column * 2;
}

void BlankRow(int row, int left, int right, std::uint8_t attribute) {
  for (int c = left; c <= right; ++c) {
    CellAt(row, c)[0] = ' ';
    CellAt(row, c)[1] = attribute;
  }
}

void MoveRowPart(int toRow, int fromRow, int left, int right) {
  std::memmove(CellAt(toRow, left), CellAt(fromRow, left),
               static_cast<std::size_t>(right - left + 1) * 2);
}

}  // namespace

VideoServices Video = DefaultVideo;

void SetTextWindow(int left, int top, int right, int bottom) {
  // The BIOS keeps the window inside the 80 x 25 screen.
  left = std::clamp(left, 1, 80);
  // Uses the left edge already clamped, so the window keeps at least one column: (90, 5, 20, 40)
  // becomes left 80, top 5, right 80, bottom 25.
  right = std::clamp(right, left, 80);
  top = std::clamp(top, 1, VisibleRows);
  bottom = std::clamp(bottom, top, VisibleRows);
  TextWindow = {left, top, right, bottom};
}

namespace {

// The text window in 0-based screen rows and columns, and the cursor's row;
// false when the cursor stands outside the window (the BIOS then does nothing).
struct LineEdit {
  int row, left, right, top, bottom;
};

// Fills edit even when it answers false. Only the row decides; the cursor's column is ignored.
bool CursorLineInWindow(LineEdit& edit) {
  int column = 0;
  Video.GetCursorPosition(edit.row, column);
  edit.left = TextWindow.left - 1;
  edit.right = TextWindow.right - 1;
  edit.top = TextWindow.top - 1;
  edit.bottom = TextWindow.bottom - 1;
  return edit.row >= edit.top && edit.row <= edit.bottom;
}

}  // namespace

void InsertTextLine(std::uint8_t blankAttribute) {
  LineEdit e;
  if (!CursorLineInWindow(e)) return;
  // Works from the bottom up so that each row is copied before it is overwritten. With the cursor
  // on row 22 and bottom 24, 23 goes to 24, then 22 to 23, and 22 is blanked.
  for (int r = e.bottom; r > e.row; --r) MoveRowPart(r, r - 1, e.left, e.right);
  BlankRow(e.row, e.left, e.right, blankAttribute);
}

void DeleteTextLine(std::uint8_t blankAttribute) {
  LineEdit e;
  if (!CursorLineInWindow(e)) return;
  // Top down here, for the same reason; on the bottom row nothing moves and the row is just
  // blanked.
  for (int r = e.row; r < e.bottom; ++r) MoveRowPart(r, r + 1, e.left, e.right);
  BlankRow(e.bottom, e.left, e.right, blankAttribute);
}

void ResetVideo() {
  Video = DefaultVideo;
  ScreenBuffer = VideoMemory;
  CursorState = CursorStateRecord{};
  TextWindow = TextWindowRecord{};
  // Blanks all MaxScreenRows rows, not just the 25 visible ones.
  for (int i = 0; i < MaxScreenRows * ScreenBytesPerRow; i += 2) {
    VideoMemory[i] = ' ';
    VideoMemory[i + 1] = 0x07;
  }
}

}  // namespace quentaro::platform
