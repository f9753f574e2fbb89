// Reading the help file: a topic's index entry and its pages. The file is
// outside input and is read without trust: records past its end read as an
// empty line that ends the topic, and a page never holds more lines than
// its window has rows.
#pragma once

#include <cstdint>

#include "help/help_format.h"
#include "platform/record_files.h"

namespace quentaro {

// Topic's entry from the index; false when the file does not hold the
// index record (the file is too short for that topic).
bool ReadHelpEntry(platform::RecordFile& file, std::uint16_t topic, HelpEntry& entry);

// The rows per page a window is made for: the entry's value held to 1..21,
// so that the window always fits the screen.
int UsableRowsPerPage(const HelpEntry& entry);

struct HelpPageLine {
  int row;        // window row, 2 and up
  HelpLine text;  // without its marker
};

struct HelpPage {
  std::uint32_t startRecord = 0;
  int lineCount = 0;
  HelpPageLine lines[MaxHelpRowsPerPage];
  bool lastPage = false;  // the topic ended on this page
};

// Reads the page that starts at the file's current position, as the window
// lays it out: the first line on row 2, a line ending in a line feed takes
// one more row, a form feed or the end of the topic ends the page, and so
// does the last of rowsPerPage rows. The file is left at the record after
// the page's last line.
void ReadHelpPage(platform::RecordFile& file, int rowsPerPage, HelpPage& page);

}  // namespace quentaro
