// The choice of the rows a terminal shows of the PC screen; see row_view.h.
#include "platform/host/terminal/row_view.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/host/terminal/cp437.h"
#include "platform/video.h"

namespace quentaro::platform {

namespace {

constexpr int LastRow = PcScreenRows - 1;

constexpr std::string_view SmallWindowText =
    "Please make this window at least 80 columns wide and 22 rows high.";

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

int RowView::TerminalRowOf(int pcRow) const {
  for (int row = 0; row < rows; ++row) {
    if (pcRows[row] == pcRow) return row;
  }
  return -1;
}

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

void ChooseRowsLeftOut(const std::uint8_t* cells, int count, CursorPlace cursor,
                       bool leftOut[PcScreenRows]) {
  std::fill(leftOut, leftOut + PcScreenRows, false);
  const bool fromBottom = RowCarriesText(cells) && !WindowSpansEveryRow(cells);
  const auto mayLeaveOut = [&](int row) {
    return !leftOut[row] && !(cursor.shown && row == cursor.row);
  };
  for (int i = 0; i < PcScreenRows && count > 0; ++i) {
    const int row = fromBottom ? LastRow - i : i;
    if (!mayLeaveOut(row) || RowCarriesText(cells + row * ScreenBytesPerRow)) continue;
    leftOut[row] = true;
    --count;
  }
  // Too few rows without text: rows with text, the farthest from the
  // cursor first (from the same end where two are as far).
  const int centre = cursor.row >= 0 ? cursor.row : PcScreenRows / 2;
  while (count > 0) {
    int farthest = -1;
    for (int i = 0; i < PcScreenRows; ++i) {
      const int row = fromBottom ? LastRow - i : i;
      if (!mayLeaveOut(row)) continue;
      if (farthest < 0 || std::abs(row - centre) > std::abs(farthest - centre)) farthest = row;
    }
    if (farthest < 0) break;
    leftOut[farthest] = true;
    --count;
  }
}

std::vector<std::string> SmallWindowNote(int terminalColumns) {
  if (terminalColumns <= 0) return {};
  const auto width = static_cast<std::size_t>(terminalColumns);
  // Where it fits, one line with a blank on either side.
  const std::string whole = " " + std::string(SmallWindowText) + " ";
  if (whole.size() <= width) return {whole};
  std::vector<std::string> lines;
  std::string line;
  std::string_view rest = SmallWindowText;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(' '), rest.size());
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    // Only a word wider than the terminal is cut.
    while (line.size() + word.size() > width) {
      const std::size_t fits = width - line.size();
      lines.push_back(line + std::string(word.substr(0, fits)));
      word.remove_prefix(fits);
      line.clear();
    }
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

RowView ChooseRowView(const std::uint8_t* cells, int terminalRows, int terminalColumns,
                      CursorPlace cursor) {
  RowView view;
  view.columns = std::clamp(terminalColumns, 0, PcScreenColumns);
  if (terminalColumns >= PcScreenColumns && terminalRows >= PcScreenRows) return view;
  if (terminalColumns >= PcScreenColumns && terminalRows >= ShortestViewRows) {
    bool leftOut[PcScreenRows];
    ChooseRowsLeftOut(cells, PcScreenRows - terminalRows, cursor, leftOut);
    view.rows = 0;
    for (int row = 0; row < PcScreenRows; ++row) {
      if (!leftOut[row]) view.pcRows[view.rows++] = static_cast<std::uint8_t>(row);
    }
    return view;
  }
  if (terminalRows > 0) view.note = SmallWindowNote(terminalColumns);
  const int noteRows = std::min(static_cast<int>(view.note.size()), std::max(terminalRows, 0));
  view.note.resize(static_cast<std::size_t>(noteRows));
  view.rows = std::clamp(terminalRows - noteRows, 0, PcScreenRows);
  return view;
}

}  // namespace quentaro::platform
