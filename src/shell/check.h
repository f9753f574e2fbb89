// A look at the templates for lines that will not be written as their
// author most likely meant: conditions that are not conditions, or that
// never or always hold, lines that are cut, and lines that a ".BAT" line or
// a Ctrl+Z keeps from being read; with notes on option descriptions.
#pragma once

#include <ostream>

namespace quentaro {

// Exit statuses of the check.
constexpr int CheckClean = 0;       // nothing wrong (notes may have been given)
constexpr int CheckFindings = 1;    // something is wrong
constexpr int CheckUnreadable = 2;  // a template could not be read

// Checks every template a run would use, found as a run finds them, against
// the loaded option store, and writes one line per finding to out, compiler
// style, named by the host path an editor opens, the DOS path in the text
// ("/srv/dos/c/CONFIG.OPT:12: error: C:\CONFIG.OPT: ..."). Reads only.
int CheckTemplates(std::ostream& out);

// --check: the templates checked as CheckTemplates does, found as a run
// finds them; the arguments from the command's name on.
int RunCheck(int count, const char* const* arguments);

}  // namespace quentaro
