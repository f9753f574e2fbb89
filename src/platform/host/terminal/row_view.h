// Which rows of the 80 x 25 PC screen a terminal shows, and where.
//
// A terminal of 25 rows or more shows them all. One of exactly 24 rows (and
// 80 columns or more) shows 24 of them, chosen from the cell buffer each
// time the screen is shown:
//
// - PC rows 1 to 24, leaving out row 0, as long as row 0 holds nothing but
//   blanks and frame lines: the editor's top frame, and every box and menu,
//   which open below it. The bottom line, where the messages and a lower help
//   window's page line go, stays in view.
// - PC rows 0 to 23 while row 0 holds text (the title of a help window at
//   the top of the screen), unless one window runs from row 0 to row 24: its
//   bottom line (a help page's keys) matters more than its title.
//
// The choice looks at row 0 and the frame corners of rows 0 and 24 only, so
// what is typed into the editor, a box or a help page never moves the view;
// it changes only as such a window opens or closes. A smaller terminal shows
// what fits from row 0 and a note on its last row.
#pragma once

#include <cstdint>

namespace quentaro::platform {

constexpr int PcScreenRows = 25;
constexpr int PcScreenColumns = 80;

struct RowView {
  int firstRow = 0;         // the PC row on the terminal's top row
  int rows = PcScreenRows;  // how many PC rows are shown
  int columns = PcScreenColumns;
  bool note = false;  // the terminal's last row asks for a larger window
};

// Whether one PC row of cells (80 pairs of character and attribute) shows
// text: a character other than a blank, a line or corner of a frame, or a
// shade or block.
bool RowCarriesText(const std::uint8_t* row);

// The first PC row of the 24-row view of the cells (25 rows of 80 cells):
// 0 or 1, by the rule above.
int FirstRowOfShortView(const std::uint8_t* cells);

// What a terminal of terminalRows x terminalColumns shows of the cells.
RowView ChooseRowView(const std::uint8_t* cells, int terminalRows, int terminalColumns);

}  // namespace quentaro::platform
