// The choice of the rows a terminal shows of the PC screen; see row_view.h.
#include "platform/host/terminal/row_view.h"

#include <algorithm>

#include "platform/host/terminal/cp437.h"
#include "platform/video.h"

namespace quentaro::platform {

namespace {

constexpr int LastRow = PcScreenRows - 1;

std::uint8_t CharacterAt(const std::uint8_t* cells, int row, int column) {
  return cells[row * ScreenBytesPerRow + column * 2];
}

bool IsTopLeftCorner(std::uint8_t ch) {
  return ch == 0xDA || ch == 0xC9 || ch == 0xD5 || ch == 0xD6;  // ┌ ╔ ╒ ╓
}
bool IsTopRightCorner(std::uint8_t ch) {
  return ch == 0xBF || ch == 0xBB || ch == 0xB8 || ch == 0xB7;  // ┐ ╗ ╕ ╖
}
bool IsBottomLeftCorner(std::uint8_t ch) {
  return ch == 0xC0 || ch == 0xC8 || ch == 0xD4 || ch == 0xD3;  // └ ╚ ╘ ╙
}
bool IsBottomRightCorner(std::uint8_t ch) {
  return ch == 0xD9 || ch == 0xBC || ch == 0xBE || ch == 0xBD;  // ┘ ╝ ╛ ╜
}

// Whether a window's frame runs from row 0 to row 24: a whole top edge on
// row 0 (a top-left corner and the next corner after it a top-right one)
// with the bottom corners in the same two columns on row 24. A window over
// the right part of another one's top edge ends that edge with its own
// top-left corner, so its top-right corner is never taken for the other's.
bool WindowSpansEveryRow(const std::uint8_t* cells) {
  int left = 0;
  while (left < PcScreenColumns) {
    if (!IsTopLeftCorner(CharacterAt(cells, 0, left))) {
      ++left;
      continue;
    }
    int right = left + 1;
    while (right < PcScreenColumns && !IsTopRightCorner(CharacterAt(cells, 0, right)) &&
           !IsTopLeftCorner(CharacterAt(cells, 0, right))) {
      ++right;
    }
    if (right < PcScreenColumns && IsTopRightCorner(CharacterAt(cells, 0, right)) &&
        IsBottomLeftCorner(CharacterAt(cells, LastRow, left)) &&
        IsBottomRightCorner(CharacterAt(cells, LastRow, right))) {
      return true;
    }
    left = right;
  }
  return false;
}

}  // namespace

bool RowCarriesText(const std::uint8_t* row) {
  for (int column = 0; column < PcScreenColumns; ++column) {
    const std::uint8_t ch = row[column * 2];
    const bool blank = IsBlankCharacter(ch);
    // 0xB0..0xDF: shades, the lines and corners of frames, blocks.
    const bool drawing = ch >= 0xB0 && ch <= 0xDF;
    if (!blank && !drawing) return true;
  }
  return false;
}

int FirstRowOfShortView(const std::uint8_t* cells) {
  if (!RowCarriesText(cells)) return 1;
  return WindowSpansEveryRow(cells) ? 1 : 0;
}

RowView ChooseRowView(const std::uint8_t* cells, int terminalRows, int terminalColumns) {
  RowView view;
  view.columns = std::clamp(terminalColumns, 0, PcScreenColumns);
  if (terminalColumns >= PcScreenColumns && terminalRows >= PcScreenRows) return view;
  if (terminalColumns >= PcScreenColumns && terminalRows == PcScreenRows - 1) {
    view.firstRow = FirstRowOfShortView(cells);
    view.rows = PcScreenRows - 1;
    return view;
  }
  view.rows = std::clamp(terminalRows - 1, 0, PcScreenRows);
  view.note = terminalRows > 0;
  return view;
}

}  // namespace quentaro::platform
