// The plain-text form of a box, for runs without a terminal.
#pragma once

#include <string_view>

namespace quentaro {

// Writes each line of text to standard error after "quentaro: ". Plain
// stdio: it must work even when every descriptor is taken.
void WriteReportLines(std::string_view text);

// One line, whatever it holds: a line end inside it (from a path, say) is
// shown escaped like every other control byte.
void WriteReportLine(std::string_view line);

// The same line, held back to the end of the program, when the terminal has
// been given back (a line written while the program's screen is up would
// land on it and be lost).
void WriteReportLineAtEnd(std::string_view line);

}  // namespace quentaro
