// Which rows of the 80 x 25 PC screen a terminal shows, and where.
//
// A terminal of 25 rows or more shows them all. One of 22 to 24 rows (and
// 80 columns or more) shows all but one to three of them, in their order,
// chosen from the cell buffer each time the screen is shown. The rows left
// out are rows without text: nothing but blanks, frame lines and shades.
// The row of a shown cursor is never left out.
//
// Where the rows left out are looked for decides which rows stay when more
// than enough are free of text, and so keeps the view still:
//
// - From the top while row 0 holds no text: the editor's top edge, the
//   separator and the blank row under its key bar. Every box and menu opens
//   below row 0, and a help window that opens lower down starts below the
//   rows the view leaves out, so nothing drawn or typed there moves it. The
//   bottom line, where the messages and a help window's page line go,
//   stays in view.
// - From the bottom while row 0 holds text (the title of a help window at
//   the top of the screen): the blank rows above the editor's date, clear
//   of the window, whose page line stays in view. A leftover message on the
//   bottom line stays in view too.
// - From the top again when one window runs from row 0 to row 24: its
//   bottom line (a help page's keys) matters more than its title.
//
// The choice looks at which rows hold text, so what is typed into a field
// (on the cursor's row) never moves the view; it changes as windows open or
// close. Only when fewer rows are free of text than must be left out (a
// help window over the option menu, or over another help window) are rows
// with text left out too: those farthest from the cursor, which is in the
// window on top (a help window parks its hidden cursor in its middle), so
// that they are rows of the windows below it.
//
// A smaller terminal, or a narrower one, shows what fits from row 0 and a
// note on its last rows, wrapped at its width.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quentaro::platform {

constexpr int PcScreenRows = 25;
constexpr int PcScreenColumns = 80;

// The fewest terminal rows that show every text of every screen.
constexpr int ShortestViewRows = 22;

struct RowView {
  int rows = PcScreenRows;  // how many PC rows are shown
  // The PC row on each terminal row, in order: pcRows[0..rows-1].
  std::uint8_t pcRows[PcScreenRows] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                       13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  int columns = PcScreenColumns;
  // The note on the terminal's last rows, one line each; empty: no note.
  std::vector<std::string> note;

  // The terminal row that shows a PC row; -1 where the view leaves it out.
  int TerminalRowOf(int pcRow) const;
};

// Whether one PC row of cells (80 pairs of character and attribute) shows
// text: a character other than a blank, a line or corner of a frame, or a
// shade or block.
bool RowCarriesText(const std::uint8_t* row);

// Where the cursor is: its row whether shown or not (a help window parks
// its hidden cursor in its own middle), and whether it is shown.
struct CursorPlace {
  int row = -1;
  bool shown = false;
};

// The rows that a view of 25 - count rows leaves out of the cells (25 rows
// of 80 cells), by the rule above: leftOut[row] is set for count rows.
void ChooseRowsLeftOut(const std::uint8_t* cells, int count, CursorPlace cursor,
                       bool leftOut[PcScreenRows]);

// The note of a terminal too small for the view, wrapped at its width.
std::vector<std::string> SmallWindowNote(int terminalColumns);

// What a terminal of terminalRows x terminalColumns shows of the cells.
RowView ChooseRowView(const std::uint8_t* cells, int terminalRows, int terminalColumns,
                      CursorPlace cursor = {});

}  // namespace quentaro::platform
