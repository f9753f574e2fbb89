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

}  // namespace quentaro
